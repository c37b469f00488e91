#pragma once
// Editing the voice table in place: deleting the current voice, emptying the table, and moving the
// current voice one place up or down. Changes of the current row run the table's observer (the
// window's sgridClick), so a playing preview and the screen preview follow the selection.

class VoiceTable;

// Deletes the current voice; the caller refreshes the table after it. On the last row the row above becomes
// current (the header row when no voice is left); elsewhere the current row keeps its place and now holds the
// voice that followed. Does nothing to an empty table.
void DeleteCurrentVoice(VoiceTable& table);

// Removes every voice; the header row becomes current; the caller refreshes the table after it.
void DeleteAllVoices(VoiceTable& table);

// Exchanges the contents of voice rows r and r + 1, all but the number and code columns, which belong
// to the position.
void SwapVoiceRows(VoiceTable& table, int r);

// Moves the current voice one place up: the row above is made current first, while the rows still hold
// their old contents, then the two are exchanged. Nothing happens on the first row or with fewer than
// two voices. The table is not refreshed: numbers and totals do not change.
void MoveVoiceUp(VoiceTable& table);

// Moves the current voice one place down: the rows are exchanged first, then the row below, which now
// holds the moved voice, is made current. Nothing happens on the last row or with fewer than two voices.
void MoveVoiceDown(VoiceTable& table);
