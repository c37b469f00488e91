#pragma once
// The window's side of the operator seam: message boxes owned by the window, the status caption over
// the table, the progress bar.

#include <cstdint>

#include "common/operator.h"

class QLabel;
class QProgressBar;
class QWidget;

class WindowOperator : public Operator {
  public:
    WindowOperator(QWidget* owner, QLabel* frame, QLabel* status, QProgressBar* progress)
        : owner_(owner), frame_(frame), status_(status), progress_(progress) {}

    Answer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                       MessageButtons buttons) override;
    void ShowStatus(const std::string& text) override;
    void HideStatus() override;
    void SetProgressMax(std::uint32_t maximum) override;
    // Moves the bar and lets the window repaint and answer the desktop (never input: the work goes on
    // to its end whatever is clicked), at most every 50 ms.
    void SetProgress(std::uint32_t position) override;
    // The text on the bar, shown until the next maximum.
    void SetProgressText(const std::string& text) override;

  private:
    void KeepAnswering();

    QWidget* owner_;
    QLabel* frame_;
    QLabel* status_;
    QProgressBar* progress_;
    std::int64_t lastAnswered_ = -1;  // milliseconds of the steady clock; -1: never
};
