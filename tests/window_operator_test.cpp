// The window's message boxes, status caption and progress bar, as the core reaches them.

#include <algorithm>
#include <optional>

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/window_operator.h"
#include "support/qt_print.h"
#include "support/window_fixture.h"

namespace {

using WindowOperatorTest = WindowFixture;

struct SeenBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    QWidget* parent = nullptr;
};

// Shows one message through the window's operator; once the box is up, records it and either clicks
// the named button or closes the box as the title bar's cross would.
Answer ShowAndAnswer(Operator& op, MessageIcon icon, MessageButtons buttons,
                     std::optional<QMessageBox::StandardButton> click, SeenBox& seen) {
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen = {box->windowTitle(), box->text(), box->icon(), {}, box->parentWidget()};
        for (QAbstractButton* b : box->buttons()) seen.buttons << box->standardButton(b);
        if (click)
            box->button(*click)->click();
        else
            box->reject();  // the cross in the title bar, or Esc
    });
    return op.ShowMessage("Файл x.tlm не найден", "Ошибка", icon, buttons);
}

TEST_F(WindowOperatorTest, MessageBoxesCarryCaptionIconAndButtons) {
    TFmain& w = Open();
    WindowOperator op(&w, Find<QLabel>("StaticT1"), Find<QLabel>("StaticT2"),
                      Find<QProgressBar>("progressb1"));
    using B = QMessageBox;
    const struct {
        MessageIcon icon;
        MessageButtons buttons;
        std::optional<QMessageBox::StandardButton> click;
        QMessageBox::Icon boxIcon;
        QList<QMessageBox::StandardButton> boxButtons;
        Answer answer;
    } cases[] = {
        {MessageIcon::Warning, MessageButtons::OkCancel, B::Ok, B::Warning, {B::Ok, B::Cancel}, Answer::Ok},
        {MessageIcon::Warning,
         MessageButtons::OkCancel,
         B::Cancel,
         B::Warning,
         {B::Ok, B::Cancel},
         Answer::Cancel},
        {MessageIcon::Warning,
         MessageButtons::OkCancel,
         std::nullopt,
         B::Warning,
         {B::Ok, B::Cancel},
         Answer::Cancel},
        {MessageIcon::None, MessageButtons::YesNo, B::Yes, B::NoIcon, {B::Yes, B::No}, Answer::Yes},
        {MessageIcon::None, MessageButtons::YesNo, std::nullopt, B::NoIcon, {B::Yes, B::No}, Answer::No},
        {MessageIcon::Error, MessageButtons::Ok, std::nullopt, B::Critical, {B::Ok}, Answer::Ok},
        {MessageIcon::Information, MessageButtons::Ok, B::Ok, B::Information, {B::Ok}, Answer::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        SeenBox seen;
        EXPECT_EQ(ShowAndAnswer(op, c.icon, c.buttons, c.click, seen), c.answer);
        EXPECT_EQ(seen.title, QStringLiteral("Ошибка"));
        EXPECT_EQ(seen.text, QStringLiteral("Файл x.tlm не найден"));
        EXPECT_EQ(seen.icon, c.boxIcon);
        std::sort(seen.buttons.begin(), seen.buttons.end());
        EXPECT_EQ(seen.buttons, c.boxButtons);
        EXPECT_EQ(seen.parent, &w) << "the box is owned by the window";
    }
}

TEST_F(WindowOperatorTest, StatusCaptionAndProgressBar) {
    TFmain& w = Open();
    WindowOperator op(&w, Find<QLabel>("StaticT1"), Find<QLabel>("StaticT2"),
                      Find<QProgressBar>("progressb1"));
    op.ShowStatus("Обработка файлов...");
    EXPECT_TRUE(Find("StaticT1")->isVisible());
    EXPECT_TRUE(Find("StaticT2")->isVisible());
    EXPECT_EQ(Find<QLabel>("StaticT2")->text(), QStringLiteral("Обработка файлов..."));
    op.HideStatus();
    EXPECT_FALSE(Find("StaticT1")->isVisible());
    EXPECT_FALSE(Find("StaticT2")->isVisible());

    auto* bar = Find<QProgressBar>("progressb1");
    op.SetProgressMax(300);
    op.SetProgress(150);
    EXPECT_EQ(bar->maximum(), 300);
    EXPECT_EQ(bar->value(), 150);
    op.SetProgressMax(4000000000u);  // beyond the bar's int range: clamped, never negative
    op.SetProgress(4000000000u);
    EXPECT_EQ(bar->maximum(), 2147483647);
    EXPECT_EQ(bar->value(), 2147483647);
}

}  // namespace

namespace {

// Long work on the window's thread still lets the window paint and answer the desktop (here: a timer
// runs) while the work goes on; the bar carries the work's words, and a new maximum takes them away. A
// maximum of 0 never leaves the bar busy.
TEST_F(WindowOperatorTest, ProgressKeepsTheWindowAnsweringAndCarriesTheWords) {
    TFmain& w = Open();
    auto* bar = Find<QProgressBar>("progressb1");
    WindowOperator op(&w, Find<QLabel>("StaticT1"), Find<QLabel>("StaticT2"), bar);
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });

    op.SetProgressMax(10);
    op.SetProgress(3);
    op.SetProgressText("34 из 256 Мбайт, 12,3 Мбайт/с, осталось 0:18");

    EXPECT_TRUE(timerRan);
    EXPECT_EQ(bar->value(), 3);
    EXPECT_TRUE(bar->isTextVisible());
    EXPECT_EQ(bar->text().toStdString(), "34 из 256 Мбайт, 12,3 Мбайт/с, осталось 0:18");
    op.SetProgressMax(0);
    EXPECT_FALSE(bar->isTextVisible());
    EXPECT_GT(bar->maximum(), bar->minimum());  // min == max == 0 is Qt's busy bar
}

}  // namespace
