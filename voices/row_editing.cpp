/*
 * Edits voices by copying or exchanging row contents between fixed positions of a VoiceTable.
 * Where the selection moves too, the order of the two steps decides which contents the table's
 * observer finds when SetCurrentRow runs it.
 */
#include "voices/row_editing.h"

#include <utility>

#include "voices/voice_table.h"

void DeleteCurrentVoice(VoiceTable& table) {
    const int last = table.VoiceRowCount();
    const int current = table.CurrentRow();
    if (last >= 1 && current == last) {
        // The row goes first, so the observer already sees the shortened table; deleting the only
        // voice selects row 0.
        table.RemoveRow(last);
        table.SetCurrentRow(last - 1);
    } else if (last >= 1 && current >= 1) {
        // The voices below move up one place; the numbers stay with the positions.
        for (int r = current; r < last; ++r)
            for (int c = ColCode; c < VoiceColumnCount; ++c) table.Row(r)[c] = table.Row(r + 1)[c];
        // With A, B, C and current 1, the shift leaves B, C, C; this drops the duplicate.
        table.RemoveRow(last);
    }
}

void DeleteAllVoices(VoiceTable& table) {
    table.Clear();
    table.SetCurrentRow(0);
}

void SwapVoiceRows(VoiceTable& table, int r) {
    for (int c = ColFileName; c < VoiceColumnCount; ++c) std::swap(table.Row(r)[c], table.Row(r + 1)[c]);
}

void MoveVoiceUp(VoiceTable& table) {
    const int current = table.CurrentRow();
    if (table.VoiceRowCount() < 2 || current < 2) return;
    table.SetCurrentRow(current - 1);
    SwapVoiceRows(table, current - 1);
}

void MoveVoiceDown(VoiceTable& table) {
    const int current = table.CurrentRow();
    if (table.VoiceRowCount() < 2 || current < 1 || current >= table.VoiceRowCount()) return;
    SwapVoiceRows(table, current);
    table.SetCurrentRow(current + 1);
}
