/*
 * Pins down the arithmetic and texts of the voice table and the way sound files become its rows.
 * Cells hold text, so sizes and codings go in as signed decimals, and RefreshVoiceTable works out
 * the numbers, types and current row from them; the tests therefore call it after appending and
 * before checking. Row 0 is the header, so voices count from 1. The AddVoiceFile tests share a
 * fixture whose callback counts refreshes, which tells a successful add, leaving the refresh to
 * its caller, from a refusal, which asks for one itself.
 */
#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "support/scripted_operator.h"
#include "support/sound_fixture.h"
#include "voices/voice_table.h"

namespace {

// Fills only size and coding, as decimal text like a real row has. Tests about volume, numbering
// or the current row leave the coding at its default.
VoiceRow RowOfSize(std::int32_t size, int coding = 2) {
    VoiceRow r;
    r[ColSize] = QString::number(size);
    r[ColCoding] = QString::number(coding);
    return r;
}

TEST(VoiceTable, VoiceVolumeCountsHeadAndWholeSectors) {
    const std::pair<std::int32_t, std::uint32_t> cases[] = {
        {0, 512},
        {508, 512},
        {509, 1024},
        {1020, 1024},
        {1021, 1536},
        {-1, 512},  // 0xFFFFFFFF as the column shows it: the 32-bit room wraps to one sector
        {2147483647, 2147484160u},
    };
    // The volume is the size plus a 4-byte head, rounded up to 512: 508 + 4 fills one sector
    // exactly, 509 + 4 = 513 needs a second. For -1 the unsigned sum 0xFFFFFFFF + 4 wraps to 3,
    // hence one sector; 2147483647 + 4 takes 4194305 sectors.
    for (auto [size, volume] : cases) EXPECT_EQ(VoiceVolume(size), volume) << size;
}

TEST(VoiceTable, UsedVolumeWrapsAsUnsigned32Bit) {
    VoiceTable t;
    t.AppendRow(RowOfSize(2147483647));  // 2147484160
    t.AppendRow(RowOfSize(2147483647));
    t.AppendRow(RowOfSize(1020));  // + 1024
    RefreshVoiceTable(t);
    // The two large rows make 4294968320, which is 1024 past 2^32, so with the last 1024 the
    // 32-bit total is 2048. The 64-bit DataVolume() keeps 4294969344.
    EXPECT_EQ(t.UsedVolume(), std::uint32_t(2u * 2147484160u + 1024u));
    EXPECT_EQ(t.UsedVolume(), 2048u);
    EXPECT_EQ(t.DataVolume(), 2u * 2147484160ull + 1024u) << "the limit check sees the real sum";
    EXPECT_EQ(t.VoiceCount(), 3u);
}

TEST(VoiceTable, NumbersRowsWithLeadingZeroUpToNine) {
    VoiceTable t;
    // A hundred rows reach past two digits: numbers are padded to two places but not cut to them.
    for (int i = 0; i < 100; ++i) t.AppendRow(RowOfSize(0));
    RefreshVoiceTable(t);
    const std::pair<int, const char*> cases[] = {{1, "01"}, {9, "09"}, {10, "10"}, {99, "99"}, {100, "100"}};
    for (auto [row, text] : cases) EXPECT_EQ(t.Cell(row, ColNumber), QString::fromLatin1(text)) << row;
    EXPECT_EQ(t.VoiceCount(), 100u);
}

TEST(VoiceTable, RefreshFillsTypeFromCodingAndKeepsRowsNumbered) {
    VoiceTable t;
    t.AppendRow(RowOfSize(10, 0));
    t.AppendRow(RowOfSize(10, 3));
    // A signed coding such as -126 (byte 0x82) has no type text, just like 3; the row still counts
    // and gets its number.
    t.AppendRow(RowOfSize(10, -126));
    t.Row(1)[ColCode] = "junk";
    RefreshVoiceTable(t);
    EXPECT_EQ(t.Cell(1, ColType), QStringLiteral("АДИКМ"));
    EXPECT_EQ(t.Cell(2, ColType), QString());
    EXPECT_EQ(t.Cell(3, ColType), QString());
    EXPECT_EQ(t.Cell(2, ColNumber), QStringLiteral("02"));
    EXPECT_EQ(t.Cell(1, ColCode), QString());
}

TEST(VoiceTable, RefreshMakesRowOneCurrentOrTheHeaderWhenEmpty) {
    VoiceTable t;
    int clicks = 0;
    t.SetCurrentRowObserver([&] { ++clicks; });
    RefreshVoiceTable(t);
    EXPECT_EQ(t.CurrentRow(), 0);
    EXPECT_EQ(clicks, 0);
    t.AppendRow(RowOfSize(1));
    t.AppendRow(RowOfSize(1));
    RefreshVoiceTable(t);
    EXPECT_EQ(t.CurrentRow(), 1);
    // The observer hears the refresh's own move from the header to row 1. On the empty table the
    // current row was 0 already, so nothing was reported.
    EXPECT_EQ(clicks, 1);
    t.SetCurrentRow(2);
    RefreshVoiceTable(t);
    EXPECT_EQ(t.CurrentRow(), 2) << "a voice row stays current";
    t.Clear();
    RefreshVoiceTable(t);
    EXPECT_EQ(t.CurrentRow(), 0);
}

TEST(VoiceTable, DurationTexts) {
    // Four significant digits at every magnitude, then the one decimal; exponent form once the value
    // rounds to 10000 s at four digits.
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0,0"},
        {1250, "1,3"},
        {1150, "1,2"},
        {1249, "1,2"},
        {49, "0,0"},
        {50, "0,1"},
        {905, "0,9"},
        {14688, "14,7"},
        {123456, "123,5"},
        {999949, "999,9"},
        {999950, "1000,0"},
        {1234567, "1235,0"},
        {1234499, "1234,0"},
        {1234500, "1235,0"},
        {9999499, "9999,0"},
        {9999500, "1,000E+4"},
        {9999950, "1,000E+4"},
        {12345678, "1,235E+4"},
        {99995000, "1,000E+5"},
        {2147483647, "2,147E+6"},
        {-1250, "-1,3"},
        {-1234567, "-1235,0"},
        {-12345678, "-1,235E+4"},
    };
    // Halves round away from zero: 1250 gives 1,3 and -1250 gives -1,3. From 1000 s up, four
    // digits leave no room for tenths, so 1234500 becomes 1235 and its decimal is a plain 0.
    for (auto [ms, text] : cases) EXPECT_EQ(DurationText(ms, ","), QString::fromLatin1(text)) << ms;
    EXPECT_EQ(DurationText(14688, "."), QStringLiteral("14.7"));
    EXPECT_EQ(DurationText(1234567, "."), QStringLiteral("1235.0"));
}

TEST(VoiceTable, FileNamePartIsAfterTheLastSeparator) {
    EXPECT_EQ(FileNamePart("/home/op/voices/Утка.tlm"), QStringLiteral("Утка.tlm"));
    EXPECT_EQ(FileNamePart("Утка.tlm"), QStringLiteral("Утка.tlm"));
    EXPECT_EQ(FileNamePart("dir/"), QString());
}

class AddVoiceFileTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    VoiceTable table;
    ScriptedOperator op;
    int refreshes = 0;
    // Does a real refresh besides counting it, so its effect on the table can be checked too.
    std::function<void()> refresh = [this] {
        ++refreshes;
        RefreshVoiceTable(table);
    };
};

TEST_F(AddVoiceFileTest, FillsTheRowFromTheHeader) {
    const QString path = WriteSoundFile(dir.filePath("Утка.tlm"),
                                        {.dataLength = 0xFFFFFFF0, .durationMs = 1250, .coding = 0x80});
    ASSERT_EQ(AddVoiceFile(table, path, op, refresh), 1);
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(refreshes, 0) << "a successful add leaves the refresh to the caller";
    EXPECT_EQ(table.CurrentRow(), 0) << "the current row does not move";
    const VoiceRow& r = table.Row(1);
    EXPECT_EQ(r[ColFileName], QStringLiteral("Утка.tlm"));
    EXPECT_EQ(r[ColSeconds], QStringLiteral("1.3")) << "tests run under the C locale";
    // Header fields are stored signed: the length 0xFFFFFFF0 reads as -16 in 32 bits, the coding
    // 0x80 as -128 in 8.
    EXPECT_EQ(r[ColSize], QStringLiteral("-16"));
    EXPECT_EQ(r[ColPath], path);
    EXPECT_EQ(r[ColCoding], QStringLiteral("-128"));
    EXPECT_EQ(r[ColDataLength], QStringLiteral("-16"));
    EXPECT_EQ(r[ColFlag], QStringLiteral("1"));
    for (int c : {0, 1, 6, 7, 8, 10, 11, 12}) EXPECT_TRUE(r[std::size_t(c)].isEmpty()) << c;
}

TEST_F(AddVoiceFileTest, RefusalsAskAndTheAnswerDecides) {
    const QString good = WriteSoundFile(dir.filePath("good.tlm"), {});
    const QString bad = WriteFile(dir.filePath("bad.tlm"), QByteArray(600, 'x'));
    const QString missing = dir.filePath("missing.tlm");
    struct Case {
        QString path;
        Answer answer;
        int result;
        std::string text;
    };
    const Case cases[] = {
        {missing, Answer::Ok, -1, "Файл " + missing.toStdString() + " не найден"},
        {missing, Answer::Cancel, 0, "Файл " + missing.toStdString() + " не найден"},
        {bad, Answer::Ok, -1, "Файл " + bad.toStdString() + " - неверный формат"},
        {bad, Answer::Cancel, 0, "Файл " + bad.toStdString() + " - неверный формат"},
    };
    ASSERT_EQ(AddVoiceFile(table, good, op, refresh), 1);
    for (const Case& c : cases) {
        // Messages and answers are replaced for each case, so the single message expected below
        // belongs to this refusal alone.
        op.messages.clear();
        op.answers = {c.answer};
        const int before = refreshes;
        EXPECT_EQ(AddVoiceFile(table, c.path, op, refresh), c.result) << c.text;
        ASSERT_EQ(op.messages.size(), 1u);
        EXPECT_EQ(op.messages[0].text, c.text);
        EXPECT_EQ(op.messages[0].caption, "Ошибка");
        EXPECT_EQ(op.messages[0].icon, MessageIcon::Warning);
        EXPECT_EQ(op.messages[0].buttons, MessageButtons::OkCancel);
        EXPECT_EQ(refreshes, before + 1) << "refreshed before the box";
    }
    // None of the four refusals added a row. The good row's number can only come from their
    // refreshes, since its own successful add did not call one.
    EXPECT_EQ(table.VoiceRowCount(), 1);
    EXPECT_EQ(table.Cell(1, ColNumber), QStringLiteral("01")) << "rows so far are numbered";
}

}  // namespace
