#pragma once
// The one way the core talks to the person in front of it. The window answers with message boxes and
// its status caption and progress bar, the command line with standard error and standard input, the
// tests with a scripted fake. Texts are UTF-8.

#include <cstdint>
#include <string>

enum class MessageIcon { None, Information, Warning, Error };
enum class MessageButtons { Ok, OkCancel, YesNo };
enum class Answer { Ok, Cancel, Yes, No };

class Operator {
  public:
    virtual ~Operator() = default;

    // Shows a modal message and returns the answer. Closing the box without a button counts as
    // Cancel (OkCancel), No (YesNo) or Ok (Ok).
    virtual Answer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                               MessageButtons buttons) = 0;

    // The status caption shown over the table during long work ("Обработка файлов...").
    virtual void ShowStatus(const std::string& text) = 0;
    virtual void HideStatus() = 0;

    // The progress bar: a maximum, then positions up to it.
    virtual void SetProgressMax(std::uint32_t maximum) = 0;
    virtual void SetProgress(std::uint32_t position) = 0;
    // What the bar stands for, in words, for work long enough to want them ("34 из 256 Мбайт,
    // 12,3 Мбайт/с, осталось 0:18"); a new maximum clears it. Those who show no such text ignore it.
    virtual void SetProgressText(const std::string& text) { (void)text; }
};

// The captions the program's message boxes carry.
inline constexpr const char* CaptionError = "Ошибка";
inline constexpr const char* CaptionWarning = "Предупреждение";
inline constexpr const char* CaptionMessage = "Сообщение";
