/*
 * Checks deleting, clearing, moving and swapping the rows of a VoiceTable without a window. Voices
 * builds tables from letters and ties path, size and data length to the letter; after an edit
 * Names reads back the order and ExpectRowsWhole shows that those cells travelled together. Row 0
 * is the header, so voices start at row 1 and a current row of 0 means that no voice is left.
 * After a delete or clear the tests call RefreshVoiceTable before they look at numbers and volume,
 * while moves are checked without it.
 */
#include <gtest/gtest.h>

#include "voices/row_editing.h"
#include "voices/voice_table.h"

namespace {

// A table of voices named by single letters, each with a size of its own, and the current row.
VoiceTable Voices(const std::string& names, int current) {
    VoiceTable table;
    for (const char name : names) {
        VoiceRow row;
        row[ColFileName] = QString(QChar(name)) + ".tlm";
        row[ColPath] = "/calls/" + row[ColFileName];
        // A is 100 bytes, B 200, J 1000, so a size found in the wrong row gives itself away.
        row[ColSize] = QString::number(100 * (name - 'A' + 1));
        row[ColCoding] = "2";
        row[ColDataLength] = row[ColSize];
        row[ColFlag] = "1";
        table.AppendRow(row);
    }
    RefreshVoiceTable(table);
    table.SetCurrentRow(current);
    return table;
}

std::string Names(const VoiceTable& table) {
    std::string names;
    // Needs a non-empty file name in each row, which Voices gives.
    for (int r = 1; r <= table.VoiceRowCount(); ++r) names += table.Cell(r, ColFileName).at(0).toLatin1();
    return names;
}

// Every row holds the voice's own cells together: its path and size moved with its name.
void ExpectRowsWhole(const VoiceTable& table) {
    for (int r = 1; r <= table.VoiceRowCount(); ++r) {
        const QString name = table.Cell(r, ColFileName);
        EXPECT_EQ(table.Cell(r, ColPath), "/calls/" + name);
        EXPECT_EQ(table.Cell(r, ColSize), QString::number(100 * (name.at(0).toLatin1() - 'A' + 1)));
        EXPECT_EQ(table.Cell(r, ColDataLength), table.Cell(r, ColSize));
    }
}

TEST(RowEditing, DeleteTheCurrentVoice) {
    // The voice below moves up into the current row; when the last is deleted the row above
    // becomes current, and with none left the header.
    const struct {
        std::string names;
        int current;
        std::string after;
        int currentAfter;
    } cases[] = {
        {"ABC", 2, "AC", 2}, {"ABC", 3, "AB", 2}, {"ABC", 1, "BC", 1}, {"A", 1, "", 0}, {"", 0, "", 0},
    };
    for (const auto& c : cases) {
        VoiceTable table = Voices(c.names, c.current);
        DeleteCurrentVoice(table);
        RefreshVoiceTable(table);
        EXPECT_EQ(Names(table), c.after) << c.names << " " << c.current;
        EXPECT_EQ(table.CurrentRow(), c.currentAfter) << c.names << " " << c.current;
        ExpectRowsWhole(table);
        // The pattern 0%1 suits these tables of fewer than ten voices.
        for (int r = 1; r <= table.VoiceRowCount(); ++r)
            EXPECT_EQ(table.Cell(r, ColNumber), QString("0%1").arg(r)) << "renumbered";
        EXPECT_EQ(table.VoiceCount(), c.after.size());
    }
}

TEST(RowEditing, DeletingTheOnlyVoiceLeavesNoVolume) {
    VoiceTable table = Voices("A", 1);
    ASSERT_EQ(table.UsedVolume(), 512u);
    DeleteCurrentVoice(table);
    RefreshVoiceTable(table);
    EXPECT_EQ(table.UsedVolume(), 0u);
    EXPECT_EQ(table.CurrentRow(), 0);
}

TEST(RowEditing, DeleteRecountsTheVolume) {
    VoiceTable table = Voices("ABJ", 3);  // 100, 200, 1000 bytes: 512 + 512 + 1024
    ASSERT_EQ(table.UsedVolume(), 2048u);
    DeleteCurrentVoice(table);
    RefreshVoiceTable(table);
    // J's 1024 bytes go, which leaves A and B with a sector of 512 each.
    EXPECT_EQ(table.UsedVolume(), 1024u);
}

TEST(RowEditing, ClearLeavesTheHeaderCurrent) {
    VoiceTable table = Voices("ABC", 2);
    int clicks = 0;
    // Set after the table is built, so the row chosen in Voices is not counted.
    table.SetCurrentRowObserver([&] { ++clicks; });
    DeleteAllVoices(table);
    RefreshVoiceTable(table);
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(table.CurrentRow(), 0);
    EXPECT_EQ(table.UsedVolume(), 0u);
    EXPECT_EQ(table.VoiceCount(), 0u);
    // Clearing and refreshing together report the change of current row once, not once per voice.
    EXPECT_EQ(clicks, 1);
}

TEST(RowEditing, MovesTheCurrentVoice) {
    enum Move { Up, Down };
    // At the top or bottom edge, and in an empty table, a move changes neither the order nor the
    // current row.
    const struct {
        std::string names;
        int current;
        Move move;
        std::string after;
        int currentAfter;
    } cases[] = {
        {"ABC", 2, Up, "BAC", 1}, {"BAC", 1, Down, "ABC", 2}, {"ABC", 2, Down, "ACB", 3},
        {"ABC", 3, Up, "ACB", 2}, {"ABC", 1, Up, "ABC", 1},   {"ABC", 3, Down, "ABC", 3},
        {"A", 1, Up, "A", 1},     {"A", 1, Down, "A", 1},     {"", 0, Up, "", 0},
        {"", 0, Down, "", 0},
    };
    for (const auto& c : cases) {
        VoiceTable table = Voices(c.names, c.current);
        (c.move == Up ? MoveVoiceUp : MoveVoiceDown)(table);
        const std::string what =
            c.names + (c.move == Up ? " up from " : " down from ") + std::to_string(c.current);
        EXPECT_EQ(Names(table), c.after) << what;
        EXPECT_EQ(table.CurrentRow(), c.currentAfter) << what;
        ExpectRowsWhole(table);
        for (int r = 1; r <= table.VoiceRowCount(); ++r)
            EXPECT_EQ(table.Cell(r, ColNumber), QString("0%1").arg(r)) << "numbers stay with the positions";
    }
}

// What the current-row observer (the window's click handler) sees when a move makes another row
// current: the row and the voice it holds at that moment.
TEST(RowEditing, MovesRunTheClickBeforeOrAfterTheExchange) {
    // An empty seen means the observer is not called when a move is refused at the edge. The order
    // matters to a handler that reads the row: going up from 2 it reads A at row 1 and the
    // exchange follows, going down it reads B already at row 3.
    const struct {
        int current;
        void (*move)(VoiceTable&);
        std::vector<std::pair<int, char>> seen;
    } cases[] = {
        {2, MoveVoiceUp, {{1, 'A'}}},    // made current before the exchange: still the voice above
        {2, MoveVoiceDown, {{3, 'B'}}},  // made current after it: the moved voice
        {1, MoveVoiceUp, {}},
        {3, MoveVoiceDown, {}},
    };
    for (const auto& c : cases) {
        VoiceTable table = Voices("ABC", c.current);
        std::vector<std::pair<int, char>> seen;
        table.SetCurrentRowObserver([&] {
            seen.emplace_back(table.CurrentRow(),
                              table.Cell(table.CurrentRow(), ColFileName).at(0).toLatin1());
        });
        c.move(table);
        EXPECT_EQ(seen, c.seen) << c.current;
    }
}

TEST(RowEditing, SwapLeavesNumberAndCodeInPlace) {
    VoiceTable table = Voices("AB", 1);
    // Distinct codes, since equal ones would hide an exchange.
    table.Row(1)[ColCode] = "x";
    table.Row(2)[ColCode] = "y";
    // The argument names the upper row: 1 exchanges rows 1 and 2.
    SwapVoiceRows(table, 1);
    EXPECT_EQ(Names(table), "BA");
    EXPECT_EQ(table.Cell(1, ColNumber), "01");
    EXPECT_EQ(table.Cell(1, ColCode), "x");
    EXPECT_EQ(table.Cell(2, ColCode), "y");
    EXPECT_EQ(table.Row(1)[14], "1");
    ExpectRowsWhole(table);
}

}  // namespace
