#pragma once
// The string grid sgrid over the voice table: one view row per voice row, the header row drawn by the
// horizontal header, every cell painted by the window's sgridDrawCell.

#include <functional>

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>

#include "voices/voice_table.h"

// Pixel sizes of the grid: a 17-pixel row with a 1-pixel grid line below it; a column's width with
// its grid line to the right.
inline constexpr int GridRowHeight = 17;
inline constexpr int GridLineWidth = 1;
inline constexpr int GridShownRows = 33;
inline constexpr int GridWidth = 529;
inline constexpr int GridHeight = GridShownRows * GridRowHeight + (GridShownRows + 1) * GridLineWidth;

// The table's cells as a model. It reads the table live; Sync tells the view what changed.
class VoiceGridModel : public QAbstractTableModel {
  public:
    VoiceGridModel(const VoiceTable& table, QObject* parent) : QAbstractTableModel(parent), table_(table) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : VoiceColumnCount;
    }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Rows added or removed reset the model; otherwise every cell is reported changed.
    void Sync();

  private:
    const VoiceTable& table_;
    int rows_ = 0;
};

class VoiceGrid : public QTableView {
  public:
    // column, grid row (0 is the header row), the cell's rectangle without its grid lines
    using DrawCell = std::function<void(QPainter&, int, int, const QRect&)>;

    VoiceGrid(DrawCell drawCell, QWidget* parent);

    std::function<bool(int key, Qt::KeyboardModifiers)> onKeyDown;  // true: the key is handled
    std::function<void()> onClickCurrentRow;                 // a click on the row that already was current
    std::function<void(const QStringList&)> onFilesDropped;  // local files dropped, in their order

    // The local files a drag carries, in its order; empty when it carries none.
    static QStringList DroppedFiles(const QMimeData* data);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
