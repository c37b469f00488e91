#pragma once
// A drop-down list that tells when its list opens and when it has closed.

#include <functional>

#include <QComboBox>
#include <QTimer>

class DropDownList : public QComboBox {
  public:
    using QComboBox::QComboBox;

    std::function<void()> onDropDown;  // before the list opens
    std::function<void()> onCloseUp;   // after it closed, with the chosen entry already current

    void showPopup() override {
        if (onDropDown) onDropDown();
        open_ = true;
        QComboBox::showPopup();
    }
    void hidePopup() override {
        QComboBox::hidePopup();
        if (!open_) return;
        open_ = false;
        // The combo box makes the chosen entry current only after hiding the list.
        QTimer::singleShot(0, this, [this] {
            if (onCloseUp) onCloseUp();
        });
    }

  private:
    bool open_ = false;
};
