// The voice grid on the window, and where every control sits.

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

#include "support/window_fixture.h"
#include "voices/voice_table.h"

namespace {

using WindowGrid = WindowFixture;

// Checks the grid's fixed layout and that it is read-only. The model has all 15 columns, but only
// five are visible; the rest are hidden, not removed, so column numbers stay the same in the model
// and in the view.
TEST_F(WindowGrid, ShowsOnlyItsColumnsAtTheirWidths) {
    TFmain& w = Open();
    AddThroughDialog({Sound("a.tlm"), Sound("b.tlm")});
    auto* grid = Find<QTableView>("sgrid");
    EXPECT_EQ(grid->geometry(), QRect(4, 53, 529, 595));
    EXPECT_EQ(grid->model()->columnCount(), 15);
    // Hidden columns take no room; each shown one is its width plus its grid line.
    const std::pair<int, int> shown[] = {{0, 0}, {2, 26}, {3, 297}, {4, 373}, {6, 449}};
    // Each position is the sum of the shown columns before it: column 0 takes 25 + 1 pixels, so
    // column 2 starts at 26; that one takes 270 + 1, so column 3 starts at 297, and two steps of
    // 75 + 1 lead to 373 and 449.
    for (auto [column, x] : shown) {
        EXPECT_FALSE(grid->isColumnHidden(column)) << column;
        EXPECT_EQ(grid->columnViewportPosition(column), x) << column;
    }
    for (int column : {1, 5, 7, 8, 9, 10, 11, 12, 13, 14}) {
        EXPECT_TRUE(grid->isColumnHidden(column)) << column;
        EXPECT_EQ(grid->columnWidth(column), 0) << column;
    }
    EXPECT_EQ(grid->rowHeight(0), 18);  // 17 pixels and the grid line
    EXPECT_EQ(grid->horizontalHeader()->height(), 18);
    EXPECT_EQ(grid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Имя файла"));
    EXPECT_EQ(grid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid->horizontalHeader()->sectionResizeMode(2), QHeaderView::Fixed);
    // The model refuses edits as well, so the cells would stay read-only even if the view's edit
    // triggers were turned on.
    EXPECT_EQ(grid->model()->flags(grid->model()->index(0, 2)) & Qt::ItemIsEditable, Qt::NoItemFlags);
    (void)w;
}

// The table counts its header as row 0 while the view keeps its header apart, so table row n is
// view row n - 1. The current row has to be carried over with that shift in both directions.
TEST_F(WindowGrid, CurrentRowStaysInStepWithTheView) {
    TFmain& w = Open();
    AddThroughDialog({Sound("a.tlm"), Sound("b.tlm"), Sound("c.tlm")});
    auto* grid = Find<QTableView>("sgrid");
    // After adding three files the last one is current: view row 2, table row 3.
    EXPECT_EQ(grid->currentIndex().row(), 2);

    // The program moves the current row: the view follows.
    w.voices.SetCurrentRow(1);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 1);

    // The operator moves it with the keyboard and the mouse: the table follows.
    grid->setFocus();
    // Down moves from table row 1, set above, to row 2.
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(w.voices.CurrentRow(), 2);
    const QRect third = grid->visualRect(grid->model()->index(2, 2));
    // The click goes to the viewport because visualRect() gives its coordinates in the viewport,
    // not in the grid with its header.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(w.voices.CurrentRow(), 3);

    // Emptied: the header row is current and the view has no current row.
    w.voices.Clear();
    w.RefreshVoiceTable();
    EXPECT_EQ(w.voices.CurrentRow(), 0);
    EXPECT_FALSE(grid->currentIndex().isValid());
    EXPECT_EQ(grid->model()->rowCount(), 0);
}

// Dark pixels of one painted cell.
struct Ink {
    // The starting values lie outside any cell painted here, so the first dark pixel replaces
    // both. A blank cell keeps left greater than right.
    int count = 0, left = 1 << 20, right = -1;
};

// Calls the window's cell painting directly on a white image, without the view, and measures the
// dark pixels. The row is a table row, so 0 paints the header. Counts compare fairly only between
// cells of equal size and equal text.
Ink Paint(const TFmain& w, int column, int row, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    w.sgridDrawCell(painter, column, row, QRect(QPoint(0, 0), size));
    // The painter must be finished before the image is read.
    painter.end();
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                ++ink.count;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
    return ink;
}

TEST_F(WindowGrid, CellsShowTheCurrentRowInBoldAndAlignSizesRight) {
    TFmain& w = Open(false);
    // Both files have the same data length, so their size cells show the same text and a
    // difference in ink can only come from the bold face.
    w.ODCanClose({Sound("a.tlm", {.dataLength = 123456}), Sound("b.tlm", {.dataLength = 123456})});
    const QSize cell(75, 17);
    w.voices.SetCurrentRow(1);

    const Ink current = Paint(w, ColSize, 1, cell);
    const Ink other = Paint(w, ColSize, 2, cell);
    EXPECT_GT(current.count, other.count) << "the current row is bold";
    // Right-aligned: the text ends 2 pixels left of the cell's right edge (a glyph's own side bearing
    // may leave one pixel more).
    EXPECT_GE(other.right, cell.width() - 4);
    EXPECT_LE(other.right, cell.width() - 3);
    const Ink name = Paint(w, ColFileName, 2, QSize(270, 17));
    EXPECT_GE(name.left, 2);
    EXPECT_LE(name.left, 3);
    // The header row is never bold, whatever row is current.
    w.voices.SetCurrentRow(0);
    // The baseline is taken with the header itself as the current row, the one case where it could
    // wrongly turn bold; the count must not change when row 1 becomes current.
    const Ink headerNormal = Paint(w, ColSize, 0, cell);
    w.voices.SetCurrentRow(1);
    EXPECT_EQ(Paint(w, ColSize, 0, cell).count, headerNormal.count);

    // While an image is built the rows above the current one are bold, the current one is not.
    BuildInProgress = true;
    w.voices.SetCurrentRow(2);
    // With row 2 current, the bold and normal counts measured earlier have changed places: row 1
    // now matches the bold one, row 2 the normal one.
    EXPECT_EQ(Paint(w, ColSize, 1, cell).count, current.count);
    EXPECT_EQ(Paint(w, ColSize, 2, cell).count, other.count);
    BuildInProgress = false;
    // Clearing the flag is enough to bring the usual rule back; the current row has not moved in
    // between.
    EXPECT_EQ(Paint(w, ColSize, 2, cell).count, current.count);
    EXPECT_EQ(Paint(w, ColSize, 1, cell).count, other.count);
}

TEST_F(WindowGrid, FocusFrameGoesRoundTheCurrentRowWhileTheGridHasTheFocus) {
    Open();
    AddThroughDialog({Sound("a.tlm"), Sound("b.tlm")});
    auto* grid = Find<QTableView>("sgrid");
    // Dark pixels along the top edge of the current row (row 2), across the file name column.
    auto darkOnTopEdge = [&] {
        // View row 1 is table row 2, the last file added and so the current row. The grabbed
        // viewport image and visualRect() share the same origin.
        const QRect name = grid->visualRect(grid->model()->index(1, ColFileName));
        const QImage image = grid->viewport()->grab().toImage();
        int dark = 0;
        for (int x = name.left(); x <= name.right(); ++x)
            if (qGray(image.pixel(x, name.top())) < 128) ++dark;
        return dark;
    };
    grid->setFocus();
    // A loose bound, because the frame need not be a solid line; the zero below shows that the
    // text adds no dark pixels on this edge.
    EXPECT_GT(darkOnTopEdge(), 50);
    // Only the focus moves. The row stays current, so the frame must depend on the focus as well.
    Find("RadioButtonM5M")->setFocus();
    EXPECT_EQ(darkOnTopEdge(), 0);
}

TEST_F(WindowGrid, ControlsSitAtTheirPlacesWithTheirTextsAndHints) {
    WriteInf("DEBUG 1\n");
    TFmain& w = Open();
    // A null text or hint means that it is not compared, not that it must be empty.
    const struct {
        const char* name;
        QRect place;
        const char* text;
        const char* hint;
    } controls[] = {
        {"ToolBar1", {65, 13, 195, 33}, nullptr, nullptr},
        {"B_add", {71, 16, 35, 26}, nullptr, "Добавить в таблицу"},
        {"B_del", {106, 16, 35, 26}, nullptr, "Удалить из таблицы"},
        {"B_delall", {143, 16, 35, 26}, nullptr, "Очистить таблицу"},
        {"B_play", {213, 16, 35, 26}, nullptr, "Прослушивание вкл/выкл"},
        {"GetListBtn", {264, 12, 113, 25}, "Добавить списком", "Добавить файлы из списка"},
        {"SaveListBtn", {400, 12, 113, 25}, "Сохранить список", "Сохранить список файлов"},
        {"progressb1", {2, 662, 519, 12}, nullptr, nullptr},
        {"StaticT1", {156, 104, 189, 33}, nullptr, nullptr},
        {"StaticT2", {171, 112, 139, 20}, "Передача данных ", nullptr},
        {"Image2", {672, 8, 129, 161}, nullptr, nullptr},
        {"oledscreen", {568, 16, 80, 144}, nullptr, nullptr},
        {"oledscreen56", {536, 8, 136, 72}, nullptr, nullptr},
        {"DevSelect", {560, 203, 177, 22}, nullptr, "Выбор устройства (карты памяти) для заливки"},
        {"RadioGroup1", {560, 240, 129, 89}, nullptr, nullptr},
        {"RadioButtonM5M", {568, 256, 113, 17}, "TOLM-5М/TOLM-45", nullptr},
        {"RadioButtonM6", {568, 280, 81, 17}, "TOLM-6", nullptr},
        {"RadioButtonM56", {568, 304, 81, 17}, "TOLM-56", nullptr},
        {"B_rec", {569, 449, 96, 32}, "Записать", "Заливка по таблице"},
        {"LoadBinBtn", {568, 504, 97, 33}, "Залить образ", "Залить готовый BIX файл"},
        {"SaveBinBtn", {568, 544, 97, 33}, "Сохранить образ", "Создать BIX-файл образа по таблице"},
        {"Button2", {696, 360, 33, 25}, "Button2", nullptr},
        {"Image1", {8, 688, 64, 32}, nullptr, nullptr},
        {"horoledscreen", {104, 696, 128, 64}, nullptr, nullptr},
        {"bighoroledscreen", {272, 680, 256, 128}, nullptr, nullptr},
        {"RealDevNames", {559, 715, 178, 22}, nullptr, nullptr},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        QWidget* control = Find(c.name);
        ASSERT_NE(control, nullptr);
        // Places are relative to the window. A control may sit inside another one, where pos()
        // would count from that parent, so its corner is mapped to the window first.
        EXPECT_EQ(QRect(control->mapTo(&w, QPoint(0, 0)), control->size()), c.place);
        if (c.text) {
            // Reading the text as a property lets one loop serve buttons, labels and other classes
            // without casts.
            EXPECT_EQ(control->property("text").toString(), QString::fromUtf8(c.text));
        }
        if (c.hint) {
            EXPECT_EQ(control->toolTip(), QString::fromUtf8(c.hint));
        }
    }
    // For labels the place and text are compared but not the size. The volumes are those of an
    // empty table with no card chosen: 0 used, so the free volume equals the maximum.
    const struct {
        const char* name;
        QPoint place;
        const char* text;
    } labels[] = {
        {"Label2", {568, 184}, "Выбор устройства"},
        {"Label1", {581, 333}, "Общий объем"},
        {"L_list2", {579, 349}, "0"},
        {"Label3", {581, 374}, "Макс. объем"},
        {"L_max2", {579, 390}, "2097146880"},
        {"freelabel", {581, 414}, "Свободно"},
        {"L_free", {579, 430}, "2097146880"},
    };
    for (const auto& l : labels) {
        SCOPED_TRACE(l.name);
        QWidget* label = Find(l.name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->pos(), l.place);
        EXPECT_EQ(label->property("text").toString(), QString::fromUtf8(l.text));
    }
    // isHidden() asks about the control's own state, so the result does not depend on whether its
    // parents are on screen.
    EXPECT_TRUE(Find("StaticT1")->isHidden());
    EXPECT_TRUE(Find("StaticT2")->isHidden());
    EXPECT_TRUE(Find("RealDevNames")->isHidden());
    ASSERT_EQ(w.ImageList1.size(), 7);
    for (const QPixmap& picture : w.ImageList1) EXPECT_EQ(picture.size(), QSize(16, 16));
    EXPECT_FALSE(w.windowIcon().isNull());
}

}  // namespace
