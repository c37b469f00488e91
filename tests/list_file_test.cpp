/*
 * Checks how a voice list is read and written, first step by step and then as a whole. The
 * table-driven tests cover cutting bytes into entries, decoding an entry to text and resolving it
 * against a folder; each calls one function directly. The ListLoading tests then run the full path
 * from a list on disk to rows of a voice table, with scripted answers to the questions asked on
 * the way. They also write lists from a table and compare the bytes, in one case loading the saved
 * list again.
 */
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/scripted_operator.h"
#include "support/sound_fixture.h"
#include "voices/list_file.h"
#include "voices/voice_table.h"

namespace {

// Collects entries until the reader returns no value, which marks the end of the list; blank lines
// must therefore be skipped inside the reader and not reported. The data is set before opening
// because QBuffer ignores setData while it is open.
std::vector<QByteArray> Entries(const QByteArray& text) {
    QBuffer list;
    list.setData(text);
    list.open(QIODevice::ReadOnly);
    std::vector<QByteArray> entries;
    while (const auto entry = ReadListEntry(list)) entries.push_back(*entry);
    return entries;
}

// Takes the size from sizeof, which counts the closing zero of the literal, hence the - 1. The
// length cannot be found by searching for a zero, as some lists contain one:
// "a.tlm\0junk\nb.tlm\n" has 17 bytes, while such a search would stop after 5.
QByteArray Bytes(const char* text, std::size_t size) {
    return QByteArray(text, qsizetype(size - 1));
}
// Has to be a macro: sizeof gives the length only where the literal itself is seen, not a pointer
// to it.
#define B(text) Bytes(text, sizeof(text))

TEST(ListFile, ReadsEntriesByTheirByteRules) {
    // A line is read in pieces of at most 1022 bytes, so 1500 bytes give entries of 1022 and 478.
    const QByteArray x1500(1500, 'x');
    // Exactly one full piece: the line end left over after it must not produce an empty entry.
    const QByteArray x1022(1022, 'x');
    // Some literals are split in two because a \x escape takes in every hex digit that follows;
    // "\x1f" directly followed by b would be read as one longer escape. The case of 1030 blanks
    // fills one piece with blanks only, and the entry is found after the 8 blanks that begin the
    // next.
    const struct {
        const char* what;
        QByteArray text;
        std::vector<QByteArray> entries;
    } cases[] = {
        {"empty list", "", {}},
        {"blank lines", B("a.tlm\r\n\r\n\nb.tlm\r\n\r\n"), {"a.tlm", "b.tlm"}},
        {"lines of blanks and tabs only", B("  \t \r\n\t\t\n \nc.tlm\n   "), {"c.tlm"}},
        {"entries indented by blanks or tabs",
         B("  a.tlm\n\tb.tlm\r\n \t c.tlm"),
         {"a.tlm", "b.tlm", "c.tlm"}},
        {"control bytes before the entry", B("\x01\x1f\x7f.tlm\n"), {"\x7f.tlm"}},
        {"a tab after the path", B("a.tlm\tкомментарий\r\nb.tlm\t\n"), {"a.tlm", "b.tlm"}},
        {"trailing blanks kept", B("a.tlm  \r\nb c.tlm \n"), {"a.tlm  ", "b c.tlm "}},
        {"other control bytes end the entry",
         B("a.tlm\x1f"
           "b\n"),
         {"a.tlm"}},
        {"a zero byte ends the entry and the line", B("a.tlm\0junk\nb.tlm\n"), {"a.tlm", "b.tlm"}},
        {"a line starting with a zero byte", B("\0a.tlm\n  \0b.tlm\nc.tlm"), {"c.tlm"}},
        {"bytes of 128 and above belong to the entry", B("\xc3\xf3\xf1\xfc.tlm\n"), {"\xc3\xf3\xf1\xfc.tlm"}},
        {"a 1500-byte line is two entries", x1500 + "\r\nz.tlm\n", {x1022, QByteArray(478, 'x'), "z.tlm"}},
        {"a 1022-byte line is one entry", x1022 + "\r\nz.tlm\n", {x1022, "z.tlm"}},
        {"blanks filling a whole piece", QByteArray(1030, ' ') + "a.tlm\n", {"a.tlm"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Entries(c.text), c.entries) << c.what;
}

// The entry as a whole is taken as UTF-8 if it is valid, and otherwise as Windows-1251. The last
// three cases look like UTF-8 but break its rules, so each byte becomes one character: the two
// bytes of the overlong form give two letters, and the lone \xd0 gives one.
TEST(ListFile, DecodesUtf8OrWindows1251) {
    const struct {
        const char* what;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"plain ASCII", "voice 1.tlm", QStringLiteral("voice 1.tlm")},
        {"UTF-8", B("\xd0\x93\xd1\x83\xd1\x81\xd1\x8c.tlm"), QStringLiteral("Гусь.tlm")},
        {"Windows-1251", B("\xc3\xf3\xf1\xfc.tlm"), QStringLiteral("Гусь.tlm")},
        {"Windows-1251 outside А..я",
         B("\xa8\xe6 \xb9"
           "1 \xb2\xb3\xaa\xba\xaf\xbf \x96"),
         QStringLiteral("Ёж №1 ІіЄєЇї –")},
        {"Windows-1251 upper ends", B("\xc0\xdf\xe0\xff\x80\x88"), QStringLiteral("АЯаяЂ€")},
        {"an overlong UTF-8 form is not UTF-8", B("\xc0\xaf"), QStringLiteral("АЇ")},
        {"an encoded surrogate is not UTF-8", B("\xed\xa0\x80"), QStringLiteral("н\u00a0Ђ")},
        {"a cut UTF-8 sequence is not UTF-8", B("\xd0"), QStringLiteral("Р")},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeListEntry(c.bytes), c.text) << c.what;
}

// An absolute entry ignores the folder, and an empty folder leaves the entry as it is. The blank
// at the end of an entry survives, since it may be part of a file name.
TEST(ListFile, ResolvesRelativeEntriesAgainstTheFolder) {
    const struct {
        QString entry, folder, path;
    } cases[] = {
        {"a.tlm", "/calls", "/calls/a.tlm"},
        {"sub/a.tlm ", "/calls", "/calls/sub/a.tlm "},
        {"/elsewhere/a.tlm", "/calls", "/elsewhere/a.tlm"},
        {"a.tlm", "", "a.tlm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveListEntry(c.entry, c.folder), c.path) << c.entry.toStdString();
}

TEST(ListFile, ReadVoiceListSkipsAUtf8MarkAndResolves) {
    QTemporaryDir dir;
    // The mark must be removed before the first entry is cut out. Its bytes are all above 127 and
    // would otherwise become part of the name.
    const QString list = WriteFile(dir.filePath("list.txt"), B("\xef\xbb\xbf"
                                                               "a.tlm\r\n  b.tlm\r\n"));
    EXPECT_EQ(ReadVoiceList(list, dir.path()), QStringList({dir.filePath("a.tlm"), dir.filePath("b.tlm")}));
    // No value, as opposed to an empty list, tells the caller that the list could not be opened.
    EXPECT_EQ(ReadVoiceList(dir.filePath("missing.txt"), dir.path()), std::nullopt);
}

// Loads lists into a table with scripted answers. The two counters record how often loading calls
// back, so that tests can check when rows are numbered and when the view is redrawn.
class ListLoading : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    VoiceTable table;
    ScriptedOperator op;
    int refreshes = 0;
    int repaints = 0;

    // Creates the folders in the name as needed and returns the full path. The size ends up in the
    // table's size column, so giving files different sizes shows which of them was loaded.
    QString Sound(const QString& name, std::uint32_t size) {
        QDir().mkpath(QFileInfo(dir.filePath(name)).path());
        return WriteSoundFile(dir.filePath(name), {.dataLength = size, .durationMs = 1000});
    }
    // Passes callbacks as the window would have to: the first numbers the rows, the second only
    // counts. The result is false when the list cannot be opened; entries that are refused do not
    // make it false.
    bool Load(const QString& list, const QString& folder) {
        return AddListVoices(
            table, list, folder, op,
            [&] {
                ++refreshes;
                RefreshVoiceTable(table);
            },
            [&] { ++repaints; });
    }
    // Voice rows start at 1, so an empty table gives an empty list.
    QStringList Column(int column) const {
        QStringList cells;
        for (int r = 1; r <= table.VoiceRowCount(); ++r) cells << table.Cell(r, column);
        return cells;
    }
};

TEST_F(ListLoading, Windows1251ListWithCyrillicNames) {
    Sound("Гусь.tlm", 100);
    Sound("Утка дикая.tlm", 200);
    // The names on disk are given as Unicode while the list holds Windows-1251 bytes, so the files
    // are found only if the entries are decoded.
    const QString list = WriteFile(
        dir.filePath("утки.pls"), B("\xc3\xf3\xf1\xfc.tlm\r\n\xd3\xf2\xea\xe0 \xe4\xe8\xea\xe0\xff.tlm\r\n"));
    ASSERT_TRUE(Load(list, dir.path()));
    EXPECT_EQ(Column(ColFileName), QStringList({"Гусь.tlm", "Утка дикая.tlm"}));
    EXPECT_EQ(Column(ColSize), QStringList({"100", "200"}));
    EXPECT_TRUE(op.messages.empty());
    // One repaint for each of the two voices added.
    EXPECT_EQ(repaints, 2);
    EXPECT_EQ(table.CurrentRow(), 0) << "the current row does not move while a list loads";
}

TEST_F(ListLoading, SavedListNamesBareFilesAndReadsBackFromItsFolder) {
    // Two folders hold the sounds; the list is kept in a third with copies of them.
    for (const QString& folder : {QStringLiteral("one/"), QStringLiteral("two/")}) {
        // The empty refresh callback leaves these rows unnumbered, so the table is refreshed once
        // after the loop. The second name takes its folder without the slash: "one/" gives "b
        // one.tlm". The rows are thus ёж, b one, ёж, b two.
        AddVoiceFile(table, Sound(folder + "ёж.tlm", folder == "one/" ? 10 : 20), op, {});
        AddVoiceFile(table, Sound(folder + "b " + folder.chopped(1) + ".tlm", 30), op, {});
    }
    RefreshVoiceTable(table);
    const QString list = dir.filePath("kept/list.txt");
    QDir().mkpath(dir.filePath("kept"));
    ASSERT_TRUE(WriteVoiceList(table, list, op));

    QFile written(list);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Only bare names are written, so the two files called ёж.tlm become two equal entries.
    EXPECT_EQ(written.readAll(),
              B("\xd1\x91\xd0\xb6.tlm\r\nb one.tlm\r\n\xd1\x91\xd0\xb6.tlm\r\nb two.tlm\r\n"));

    // The copies have sizes used nowhere above. After loading, 40, 50, 40, 60 proves that the
    // files beside the list were read and not the originals, and that both equal entries lead to
    // the same copy.
    Sound("kept/ёж.tlm", 40);
    Sound("kept/b one.tlm", 50);
    Sound("kept/b two.tlm", 60);
    table.Clear();
    ASSERT_TRUE(Load(list, dir.filePath("kept")));
    EXPECT_EQ(Column(ColPath), QStringList({dir.filePath("kept/ёж.tlm"), dir.filePath("kept/b one.tlm"),
                                            dir.filePath("kept/ёж.tlm"), dir.filePath("kept/b two.tlm")}));
    EXPECT_EQ(Column(ColSize), QStringList({"40", "50", "40", "60"}));
}

TEST_F(ListLoading, RelativeEntriesFollowTheCurrentDirectoryWithoutAFolder) {
    Sound("a.tlm", 1);
    const QString list = WriteFile(dir.filePath("list.txt"), "a.tlm\r\n");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // The result is kept and checked only after the current directory is restored: it belongs to
    // the whole process, and a failed ASSERT would leave the test at once.
    const bool loaded = Load(list, {});
    QDir::setCurrent(before);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(Column(ColPath), QStringList({"a.tlm"})) << "the entry stays as written";
}

TEST_F(ListLoading, RefusedEntriesAskAndCancelStopsReading) {
    Sound("a.tlm", 1);
    Sound("c.tlm", 3);
    const QString list = WriteFile(dir.filePath("list.txt"), "a.tlm\r\nmissing.tlm\r\nc.tlm\r\n");
    const struct {
        Answer answer;
        QStringList names;
    } cases[] = {{Answer::Ok, {"a.tlm", "c.tlm"}}, {Answer::Cancel, {"a.tlm"}}};
    // Ok skips the missing file and goes on to c.tlm, while Cancel ends the reading with a.tlm
    // alone. The load counts as successful in both cases.
    for (const auto& c : cases) {
        table.Clear();
        op.messages.clear();
        op.answers = {c.answer};
        // Starts each case from zero, so that the one refresh expected below belongs to this load.
        refreshes = 0;
        ASSERT_TRUE(Load(list, dir.path()));
        EXPECT_EQ(Column(ColFileName), c.names);
        EXPECT_EQ(op.Texts(), std::vector<std::string>(
                                  {"Файл " + dir.filePath("missing.tlm").toStdString() + " не найден"}));
        EXPECT_EQ(refreshes, 1) << "the rows added so far are numbered before the question";
        EXPECT_EQ(table.Cell(1, ColNumber), QStringLiteral("01"));
    }
}

TEST_F(ListLoading, AListThatCannotBeOpenedAddsNothing) {
    const QString missing = dir.filePath("нет.txt");
    // This failure and the next one each give a message, hence the two expected.
    EXPECT_FALSE(Load(missing, dir.path()));
    EXPECT_FALSE(Load(dir.path(), dir.path())) << "a folder is no list";
    EXPECT_TRUE(table.IsEmpty());
    ASSERT_EQ(op.messages.size(), 2u);
    EXPECT_EQ(op.messages[0].text, "Не удалось открыть список " + missing.toStdString());
    EXPECT_EQ(op.messages[0].caption, "Ошибка");
    EXPECT_EQ(op.messages[0].buttons, MessageButtons::Ok);
}

TEST_F(ListLoading, ASoundFileThatCannotBeOpenedEndsTheCommandKeepingEarlierRows) {
    Sound("a.tlm", 1);
    ASSERT_TRUE(MakeUnopenableFile(dir.filePath("b.tlm")));  // exists, but cannot be opened

    const QString list = WriteFile(dir.filePath("list.txt"), "a.tlm\r\nb.tlm\r\nc.tlm\r\n");
    // The third file is good, so its absence from the table shows that loading stopped at the
    // second.
    Sound("c.tlm", 3);
    // A file that exists but cannot be opened is not put to the operator as a missing one is: the
    // exception leaves the load, and the row already added stays.
    EXPECT_THROW(Load(list, dir.path()), std::runtime_error);
    EXPECT_EQ(Column(ColFileName), QStringList({"a.tlm"}));
}

TEST_F(ListLoading, AListThatCannotBeCreatedWritesNothing) {
    AddVoiceFile(table, Sound("a.tlm", 1), op, {});
    // The missing folder must not be created on the way, which the check for the path below also
    // covers.
    const QString inMissingFolder = dir.filePath("no such folder/list.txt");
    EXPECT_FALSE(WriteVoiceList(table, inMissingFolder, op));
    EXPECT_FALSE(QFileInfo::exists(inMissingFolder));
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, "Не удалось создать список " + inMissingFolder.toStdString());
    EXPECT_EQ(op.messages[0].caption, "Ошибка");
}

TEST_F(ListLoading, SavingReplacesAnExistingListAndAnEmptyTableGivesAnEmptyList) {
    // The old contents are longer than the new, so any byte left over would show. The table has no
    // rows, which must give a file of zero bytes and not a failure.
    const QString list = WriteFile(dir.filePath("list.txt"), "old.tlm\r\nolder.tlm\r\n");
    ASSERT_TRUE(WriteVoiceList(table, list, op));
    QFile written(list);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray());
}

}  // namespace
