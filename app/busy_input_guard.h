#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

#include "app/zaliv_new.h"

// Long work (an image built, a recording converted, a card written) lets events in now and then. Input
// to the window's own controls is dropped then, so nothing can change the table, choose another model or
// card, or start another command. Work that may be cancelled lets Esc through to the window's key
// preview, and a close of the window asks for the cancel instead of destroying the window under the
// work; work that nothing may stop half way (a card written) drops Esc and ignores the close until it
// ends. Message boxes are windows of their own and keep their input.
class BusyInputGuard : public QObject {
  public:
    explicit BusyInputGuard(TFmain& window, bool cancellable = true)
        : window_(window), cancellable_(cancellable) {
        qApp->installEventFilter(this);
    }
    ~BusyInputGuard() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != &window_) return false;
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
                return !cancellable_ || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::Drop:
            case QEvent::ContextMenu:
                return true;
            case QEvent::Close:
                if (cancellable_) CancelRequested = true;
                event->ignore();
                return true;
            default:
                return false;
        }
    }

  private:
    TFmain& window_;
    bool cancellable_;
};
