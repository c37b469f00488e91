#pragma once
// The voice table as a model that needs no window: the grid's 15 text columns per voice, the current
// row, and the totals the last refresh computed. Row 0 is the header row; voice rows are 1 .. N, in the
// order of the voices on the card.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <QString>

class Operator;

enum VoiceColumn : int {
    ColNumber = 0,       // "№": 01, 02, ... set by the refresh
    ColCode = 1,         // "Код": hidden, empty
    ColFileName = 2,     // "Имя файла": the file name part of the path
    ColSeconds = 3,      // "Секунды": the duration text
    ColSize = 4,         // "Размер": DataLength as a signed 32-bit number
    ColPath = 5,         // hidden: the path exactly as given
    ColType = 6,         // "Тип": the coding's name, set by the refresh
    ColCoding = 9,       // hidden: the coding byte as a signed 8-bit number
    ColDataLength = 13,  // hidden: DataLength again
    ColFlag = 14,        // hidden: "1"
};
inline constexpr int VoiceColumnCount = 15;

using VoiceRow = std::array<QString, VoiceColumnCount>;

// The header texts of row 0; columns without a header are empty.
const VoiceRow& VoiceHeaderRow();

class VoiceTable {
  public:
    int VoiceRowCount() const { return int(rows_.size()); }
    bool IsEmpty() const { return rows_.empty(); }

    // Voice row r, 1 <= r <= VoiceRowCount().
    const VoiceRow& Row(int r) const { return rows_.at(std::size_t(r - 1)); }
    VoiceRow& Row(int r) { return rows_.at(std::size_t(r - 1)); }
    const QString& Cell(int r, int column) const { return Row(r)[std::size_t(column)]; }

    void AppendRow(const VoiceRow& row) { rows_.push_back(row); }
    void RemoveRow(int r);
    void SwapRows(int a, int b);
    void Clear() { rows_.clear(); }

    // The current row: 0 (the header row) or a voice row. Changing it runs the observer, which is how
    // the window's sgridClick follows every move of the selection, whoever makes it.
    int CurrentRow() const { return current_; }
    void SetCurrentRow(int r);
    void SetCurrentRowObserver(std::function<void()> observer) { observer_ = std::move(observer); }

    // Totals as the last RefreshVoiceTable computed them.
    std::uint32_t VoiceCount() const { return voiceCount_; }
    std::uint32_t UsedVolume() const { return usedVolume_; }
    // The same sum without the 32-bit wrap: what the voices really take, for the limit check.
    std::uint64_t DataVolume() const { return dataVolume_; }

  private:
    friend void RefreshVoiceTable(VoiceTable& table);

    std::vector<VoiceRow> rows_;
    int current_ = 0;
    std::function<void()> observer_;
    std::uint32_t voiceCount_ = 0;
    std::uint32_t usedVolume_ = 0;
    std::uint64_t dataVolume_ = 0;
};

// The room a voice of the given "Размер" takes in the image: its 4-byte head and data, in whole sectors,
// and the same in unsigned 32 bits as the volume labels count it.
std::uint64_t VoiceRoom(std::int32_t size);
inline std::uint32_t VoiceVolume(std::int32_t size) {
    return std::uint32_t(VoiceRoom(size));
}

// Numbers the rows (01 .. 09, 10, ...), fills the type column from the coding, recomputes VoiceCount
// and UsedVolume (unsigned 32-bit, wrapping), and keeps the current row on a voice row while there is one.
void RefreshVoiceTable(VoiceTable& table);

// The duration text of the "Секунды" column: seconds to four significant digits and one decimal
// (12,3; 1235,0), rounded half away from zero, with the given decimal separator; a value that rounds to
// 10000 s or more in exponent form with four significant digits (1,000E+4).
QString DurationText(std::int32_t durationMs, const QString& decimalPoint);

// The part of a path the table shows as the file name.
QString FileNamePart(const QString& path);

// Adds the sound file at path as a new last row. Returns 1 when added, -1 when refused and the caller
// may go on, 0 when refused and the operator chose to stop. Before a refusal's message the table is
// refreshed through refresh, so the rows added so far are numbered.
int AddVoiceFile(VoiceTable& table, const QString& path, Operator& op, const std::function<void()>& refresh);
