#pragma once
// The window's side of the operator seam: message boxes owned by the window, the status caption over
// the table, the progress bar.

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
    void SetProgress(std::uint32_t position) override;

  private:
    QWidget* owner_;
    QLabel* frame_;
    QLabel* status_;
    QProgressBar* progress_;
};
