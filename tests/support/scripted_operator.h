#pragma once
// A scripted operator for tests: answers from a queue (or a default) and records every message text
// exactly, with its caption, icon and buttons, and every status and progress call.

#include <deque>
#include <string>
#include <vector>

#include "common/operator.h"

struct ShownMessage {
    std::string text;
    std::string caption;
    MessageIcon icon;
    MessageButtons buttons;
};

class ScriptedOperator : public Operator {
  public:
    std::deque<Answer> answers;         // taken one per message that has a choice
    Answer defaultAnswer = Answer::Ok;  // when the queue is empty (Ok becomes Yes for a Yes/No box)
    std::vector<ShownMessage> messages;
    std::vector<std::string> statuses;  // every ShowStatus text; "" for HideStatus
    bool statusShown = false;
    std::uint32_t progressMax = 0;
    std::vector<std::uint32_t> progress;

    Answer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                       MessageButtons buttons) override {
        messages.push_back({text, caption, icon, buttons});
        if (buttons == MessageButtons::Ok) return Answer::Ok;
        Answer a = defaultAnswer;
        if (!answers.empty()) {
            a = answers.front();
            answers.pop_front();
        }
        if (buttons == MessageButtons::YesNo && a == Answer::Ok) a = Answer::Yes;
        if (buttons == MessageButtons::YesNo && a == Answer::Cancel) a = Answer::No;
        return a;
    }
    void ShowStatus(const std::string& text) override {
        statuses.push_back(text);
        statusShown = true;
    }
    void HideStatus() override {
        statuses.push_back("");
        statusShown = false;
    }
    void SetProgressMax(std::uint32_t maximum) override { progressMax = maximum; }
    void SetProgress(std::uint32_t position) override { progress.push_back(position); }

    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const auto& m : messages) t.push_back(m.text);
        return t;
    }
};
