/*
 * Shows the voice table in a Qt table view whose cells and header sections get their contents from
 * one drawing callback. That callback and the table count voice rows from 1, with 0 for the
 * header, while the view counts from 0, so one is added on the way out. The model reads texts
 * straight from the table but keeps its own row count, so Sync has to follow a change of the
 * table. Keys, repeated clicks and dropped files leave through optional callbacks.
 */
#include "app/voice_grid.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QUrl>

QVariant VoiceGridModel::data(const QModelIndex& index, int role) const {
    // The live row count is checked, not rows_: between a removal and the next Sync the view may
    // still ask for a row that is gone.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= table_.VoiceRowCount()) return {};
    return table_.Cell(index.row() + 1, index.column());
}

QVariant VoiceGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= VoiceColumnCount)
        return {};
    return VoiceHeaderRow()[std::size_t(section)];
}

Qt::ItemFlags VoiceGridModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void VoiceGridModel::Sync() {
    // The count changes between begin and end of the reset, as the view requires. A reset also
    // drops the view's current row, so the owner has to select it again afterwards.
    if (rows_ != table_.VoiceRowCount()) {
        beginResetModel();
        rows_ = table_.VoiceRowCount();
        endResetModel();
    } else if (rows_ > 0) {
        // Both corners are inclusive, and an empty table has no valid index to name, hence the
        // test for rows.
        emit dataChanged(index(0, 0), index(rows_ - 1, VoiceColumnCount - 1));
    }
}

namespace {

// The colour the table view draws its own grid lines in, for the header row's lines.
QColor GridLineColor(const QWidget* w) {
    QStyleOptionViewItem option;
    option.initFrom(w);
    // The style returns the colour as a plain int, which is turned back into an ARGB value here.
    return QColor::fromRgba(QRgb(w->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, w)));
}

class CellDelegate : public QStyledItemDelegate {
  public:
    CellDelegate(VoiceGrid::DrawCell draw, QObject* parent)
        : QStyledItemDelegate(parent), draw_(std::move(draw)) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The base class's paint is not called, so the style draws neither text nor selection
        // colour; the callback has to fill the whole cell.
        draw_(*painter, index.column(), index.row() + 1, option.rect);
        const auto* view = qobject_cast<const QTableView*>(option.widget);
        if (view && view->hasFocus() && index.row() == view->currentIndex().row())
            DrawRowFocus(*painter, *view, option.rect, index.row());
    }

  private:
    // A dotted focus frame goes round the whole current row; each cell draws its own part of it.
    static void DrawRowFocus(QPainter& painter, const QTableView& view, const QRect& cell, int viewRow) {
        const QAbstractItemModel& model = *view.model();
        QRect row;
        // Unites the visible rectangles of the shown columns into the rectangle of the whole row.
        for (int c = 0; c < model.columnCount(); ++c)
            if (!view.isColumnHidden(c)) row |= view.visualRect(model.index(viewRow, c));
        painter.save();
        painter.setClipRect(cell);
        painter.setPen(QPen(view.palette().color(QPalette::Text), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle: a
        // frame 20 pixels wide needs a rectangle of 19.
        painter.drawRect(row.adjusted(0, 0, -1, -1));
        painter.restore();
    }

    VoiceGrid::DrawCell draw_;
};

// The header row: drawn like any other row of the grid, with its grid lines.
class HeaderRow : public QHeaderView {
  public:
    HeaderRow(VoiceGrid::DrawCell draw, QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent), draw_(std::move(draw)) {}

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        // A header section includes its grid lines while the callback expects a cell without them:
        // a section of 26 by 18 leaves a cell of 25 by 17.
        const QRect cell = rect.adjusted(0, 0, -GridLineWidth, -GridLineWidth);
        draw_(*painter, logicalIndex, 0, cell);
        painter->save();
        painter->setPen(GridLineColor(this));
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->restore();
    }

  private:
    VoiceGrid::DrawCell draw_;
};

}  // namespace

VoiceGrid::VoiceGrid(DrawCell drawCell, QWidget* parent) : QTableView(parent) {
    // The view does not take ownership of a delegate, so the grid is given as its parent.
    setItemDelegate(new CellDelegate(drawCell, this));
    auto* header = new HeaderRow(drawCell, this);
    setHorizontalHeader(header);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setFixedHeight(GridRowHeight + GridLineWidth);
    header->setMinimumSectionSize(0);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Without this a style's own minimum could make rows taller than the 18 pixels set next.
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setDefaultSectionSize(GridRowHeight + GridLineWidth);

    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setTabKeyNavigation(false);  // Tab leaves the grid for the next control
    setEditTriggers(NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(ScrollPerItem);
    verticalScrollBar()->setTracking(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    // Files from the file manager; the rows themselves are never dragged.
    setAcceptDrops(true);
    setDragDropMode(DropOnly);
}

void VoiceGrid::keyPressEvent(QKeyEvent* event) {
    // A key the callback has handled does not reach the view, which would otherwise also move the
    // current row by it.
    if (onKeyDown && onKeyDown(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void VoiceGrid::mousePressEvent(QMouseEvent* event) {
    // Noted before the base class handles the press, since that may move the current row. A press
    // that changes the row is reported by the selection model, so the callback is kept for a press
    // that leaves it unchanged.
    const int before = currentIndex().row();
    QTableView::mousePressEvent(event);
    const QModelIndex hit = indexAt(event->position().toPoint());
    if (hit.isValid() && hit.row() == before && currentIndex().row() == before && onClickCurrentRow)
        onClickCurrentRow();
}

QStringList VoiceGrid::DroppedFiles(const QMimeData* data) {
    QStringList files;
    if (!data) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}

void VoiceGrid::dragEnterEvent(QDragEnterEvent* event) {
    // A drag refused here brings no further move or drop events to the grid.
    if (DroppedFiles(event->mimeData()).isEmpty()) return event->ignore();
    event->acceptProposedAction();
}

void VoiceGrid::dragMoveEvent(QDragMoveEvent* event) {
    // Answered here because the base class would judge the drag by what the model accepts, and the
    // model takes no drops.
    if (DroppedFiles(event->mimeData()).isEmpty()) return event->ignore();
    event->acceptProposedAction();
}

void VoiceGrid::dropEvent(QDropEvent* event) {
    const QStringList files = DroppedFiles(event->mimeData());
    if (files.isEmpty()) return event->ignore();
    event->acceptProposedAction();
    if (onFilesDropped) onFilesDropped(files);
}
