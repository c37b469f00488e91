#include "app/window_operator.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>

namespace {

// How often long work lets the window answer: often enough for the desktop to see it alive.
constexpr std::chrono::milliseconds RepaintInterval{50};

QMessageBox::Icon BoxIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// The progress bar counts in int; a larger maximum is shown as a full int range.
int ProgressValue(std::uint32_t v) {
    return int(std::min<std::uint32_t>(v, std::numeric_limits<int>::max()));
}

}  // namespace

Answer WindowOperator::ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                                   MessageButtons buttons) {
    QMessageBox box(BoxIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::NoButton, owner_);
    // The button that closing the box stands for comes last in each list.
    struct Choice {
        QMessageBox::StandardButton button;
        Answer answer;
    };
    std::vector<Choice> choices;
    switch (buttons) {
        case MessageButtons::Ok:
            choices = {{QMessageBox::Ok, Answer::Ok}};
            break;
        case MessageButtons::OkCancel:
            choices = {{QMessageBox::Ok, Answer::Ok}, {QMessageBox::Cancel, Answer::Cancel}};
            break;
        case MessageButtons::YesNo:
            choices = {{QMessageBox::Yes, Answer::Yes}, {QMessageBox::No, Answer::No}};
            break;
    }
    for (const Choice& c : choices) box.addButton(c.button);
    box.setDefaultButton(choices.front().button);
    box.setEscapeButton(choices.back().button);
    const auto clicked = QMessageBox::StandardButton(box.exec());
    for (const Choice& c : choices)
        if (c.button == clicked) return c.answer;
    return choices.back().answer;
}

void WindowOperator::ShowStatus(const std::string& text) {
    status_->setText(QString::fromStdString(text));
    frame_->show();
    frame_->raise();
    status_->show();
    status_->raise();
    frame_->repaint();
    status_->repaint();
}

void WindowOperator::HideStatus() {
    status_->hide();
    frame_->hide();
    progress_->setTextVisible(false);
}

void WindowOperator::SetProgressMax(std::uint32_t maximum) {
    // A maximum of 0 would turn the bar into a busy indicator that nothing ends.
    progress_->setMaximum(std::max(1, ProgressValue(maximum)));
    progress_->setTextVisible(false);
    progress_->repaint();
}

void WindowOperator::SetProgress(std::uint32_t position) {
    progress_->setValue(ProgressValue(position));
    progress_->repaint();
    KeepAnswering();
}

void WindowOperator::SetProgressText(const std::string& text) {
    progress_->setFormat(QString::fromStdString(text));
    progress_->setTextVisible(true);
    progress_->repaint();
}

void WindowOperator::KeepAnswering() {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    if (lastAnswered_ >= 0 && now - lastAnswered_ < RepaintInterval.count()) return;
    lastAnswered_ = now;
    // Paints, the window system's pings and timers; clicks and keys wait (and are dropped by whoever
    // holds the command).
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
