/*
 * Checks that filter strings made of description and pattern pairs become Qt name filters, and
 * that a real file dialog then lists the matching files. The first test only converts strings; the
 * second shows a dialog over a temporary folder, finds Qt's own widgets inside it and switches
 * filters by keyboard.
 */
#include <gtest/gtest.h>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QTest>

#include "app/dialogs.h"
#include "support/window_fixture.h"

namespace {

// In "Все|*.*;*.txt" the text before the bar is the description and the rest its patterns. The
// semicolons become single spaces and *.* becomes *, because in Qt *.* matches only names with a
// dot.
TEST(Dialogs, FilterPairsBecomeQtNameFilters) {
    const struct {
        const char* filter;
        QStringList expected;
    } cases[] = {
        {"*.tlm|*.tlm", {"*.tlm (*.tlm)"}},
        {"*.bin; *.bie;*.bix|*.bin; *.bie;*.bix", {"*.bin; *.bie;*.bix (*.bin *.bie *.bix)"}},
        {"*.pls; *.txt|*.pls; *.txt|Все файлы|*.*", {"*.pls; *.txt (*.pls *.txt)", "Все файлы (*)"}},
        {"Все|*.*;*.txt", {"Все (* *.txt)"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(NameFiltersOf(QString::fromUtf8(c.filter)), c.expected) << c.filter;
}

using ListDialog = WindowFixture;

// The names the dialog lists in its folder, once its folder model has read them.
QStringList ListedNames(QFileDialog& dialog) {
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    auto* model = dialog.findChild<QFileSystemModel*>();
    // A null child gives a name no folder holds, so the comparison fails readably instead of
    // crashing.
    if (!view || !model) return {QStringLiteral("(no list)")};
    const QModelIndex root = view->rootIndex();
    QStringList names;
    for (int r = 0; r < model->rowCount(root); ++r) names << model->index(r, 0, root).data().toString();
    // Sorted, so the comparison does not depend on the view's order.
    names.sort();
    return names;
}

TEST_F(ListDialog, AllFilesShowsNamesWithoutExtension) {
    TFmain& w = Open();
    const QString folder = dir.filePath(QStringLiteral("lists"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"bank", "bank.txt", "set.pls", "voice.tlm"})
        WriteFile(folder + u'/' + QLatin1String(name), "x");

    QFileDialog dialog(&w, w.OpenListDialog.title, folder);
    // Only Qt's own dialog has the child widgets looked up here.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    SetUpFileDialog(dialog, w.OpenListDialog);
    dialog.show();
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->count(), 2);

    // Repeated until it holds, since the folder model reads the folder in the background.
    QTRY_COMPARE(ListedNames(dialog), QStringList({"bank.txt", "set.pls"}));
    types->setFocus();
    QTest::keyClick(types, Qt::Key_Down);  // the operator picks the second filter
    EXPECT_EQ(types->currentText(), QStringLiteral("Все файлы (*)"));
    QTRY_COMPARE(ListedNames(dialog), QStringList({"bank", "bank.txt", "set.pls", "voice.tlm"}));
}

}  // namespace
