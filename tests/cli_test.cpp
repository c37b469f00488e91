// zaliv-cli's habits as a command-line tool, through the real executable: help and usage, the order of
// the voices, --yes for build, an empty card list, the progress line, independence from the desktop's
// toolkit settings, and why a file cannot be read.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/sound_fixture.h"

namespace {

// What one run left behind. An exit code of -1 with both texts empty means that the program did
// not start or did not end within 30 seconds.
struct CliRun {
    int exitCode;
    QString out, err;
};

// Runs zaliv-cli with the arguments; changes names environment variables to set ("NAME=value") or,
// without "=", to remove.
CliRun ZalivCli(const QStringList& arguments, const QStringList& changes = {}) {
    // The tool inherits the test's own environment, and only the named variables differ, so a test
    // that depends on a variable has to set or remove it itself.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& change : changes) {
        // Split at the first '=', so a value may contain more of them.
        const qsizetype eq = change.indexOf(u'=');
        if (eq < 0)
            environment.remove(change);
        else
            environment.insert(change.left(eq), change.mid(eq + 1));
    }
    QProcess cli;
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(ZALIV_CLI), arguments);
    // With its input closed the tool meets end of input when it asks something, instead of waiting
    // for an answer until the time runs out.
    cli.closeWriteChannel();
    if (!cli.waitForFinished(30000)) return {-1, {}, {}};
    return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()),
            QString::fromUtf8(cli.readAllStandardError())};
}

// Runs zaliv-cli on a terminal (a pseudo-terminal made by script(1)): everything it wrote, both streams.
QString ZalivCliOnTerminal(const QStringList& arguments) {
    // script takes the command as one line for a shell, so the program and each argument go in
    // single quotes. A quote inside an argument closes the string, adds an escaped quote and opens
    // it again: it's becomes 'it'\''s'.
    QString command = QStringLiteral("'") + QStringLiteral(ZALIV_CLI) + u'\'';
    // A copy on purpose, since replace changes the string in place.
    for (QString a : arguments)
        command += QStringLiteral(" '") + a.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
    QProcess script;
    // The tool's output goes to the pseudo-terminal while its input comes from /dev/null, so
    // questions still find no answer. The terminal turns each line end into "\r\n", which the
    // expected texts have to include.
    script.start(QStringLiteral("script"), {"-qefc", command + QStringLiteral(" </dev/null"), "/dev/null"});
    // The returned words match none of the expected texts, so a hang shows up as a failed
    // comparison.
    if (!script.waitForFinished(30000)) return QStringLiteral("(no end)");
    return QString::fromUtf8(script.readAllStandardOutput());
}

// A file that cannot be opened gives a marker instead of empty bytes, so it is told apart from an
// empty file.
QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// Kept by hand: a command gets its help checked only when it is named here.
const char* const Commands[] = {"voices",  "list", "build", "label",   "picture", "glyph",
                                "preview", "wave", "play",  "devices", "write"};

TEST(CliHelp, EveryCommandHelpsOnStandardOutput) {
    // Placeholders are Russian like the rest of the texts; single letters (N, R, W, H) are numbers.
    const QRegularExpression latinPlaceholder(QStringLiteral("\\b[A-Z]{2,}\\b"));
    for (const char* name : Commands) {
        SCOPED_TRACE(name);
        // The second form puts a stray argument first: --help has to win before the arguments are
        // judged.
        for (const QStringList& arguments : {QStringList{name, "--help"}, QStringList{name, "x", "--help"}}) {
            const CliRun run = ZalivCli(arguments);
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_TRUE(run.out.startsWith(QStringLiteral("Использование: zaliv-cli %1 ").arg(name)))
                << run.out.toStdString();
            EXPECT_EQ(run.err, QString());
            // Only the first line, the usage itself, is held to the rule about placeholders; the
            // explanations below it may contain Latin capitals.
            const QString usage = run.out.section(u'\n', 0, 0);
            EXPECT_FALSE(latinPlaceholder.match(usage).hasMatch()) << usage.toStdString();
        }
    }
}

// Help that was asked for is a result and goes to standard output with exit code 0; the same text
// after a call without arguments is a complaint, on standard error with exit code 2. The other
// stream has to stay empty in both cases.
TEST(CliHelp, WithoutArgumentsUsageGoesToStandardError) {
    const struct {
        QStringList arguments;
        int exitCode;
        bool onOut;
    } cases[] = {
        {{}, 2, false},
        {{"--help"}, 0, true},
        {{"-h"}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const CliRun run = ZalivCli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        const QString& usage = c.onOut ? run.out : run.err;
        const QString& other = c.onOut ? run.err : run.out;
        EXPECT_TRUE(usage.contains(QStringLiteral("Использование: zaliv-cli КОМАНДА")))
            << usage.toStdString();
        EXPECT_TRUE(usage.contains(QStringLiteral("zaliv-cli КОМАНДА --help"))) << usage.toStdString();
        EXPECT_EQ(other, QString());
    }
    // An option's value that reads "--help" is the value, not a question.
    QTemporaryDir dir;
    const QString label = dir.filePath("label.bin");
    // The label has to be drawn with "--help" as its name: exit code 0, no help text on standard
    // output, and the file made.
    const CliRun run =
        ZalivCli({"label", "--model", "6", "--number", "1", "--name", "--help", "--output", label});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QString());
    EXPECT_TRUE(QFile::exists(label));
}

// Each test gets a fixture of its own and thus a fresh folder, so files of the same name in
// different tests do not meet.
class CliVoices : public ::testing::Test {
  protected:
    // The data is the same byte throughout, so sounds made here differ in length alone; that is
    // enough to make the order of voices visible in an image.
    QString Sound(const QString& name, std::uint32_t length) {
        return WriteSoundFile(dir.filePath(name),
                              {.dataLength = length, .data = std::vector<std::uint8_t>(length, 0x55)});
    }
    QString List(const QString& name, const QByteArray& text) { return WriteFile(dir.filePath(name), text); }
    QTemporaryDir dir;
};

TEST_F(CliVoices, BuildTakesListsAndFilesInCommandLineOrder) {
    const QString a = Sound("a.tlm", 100), b = Sound("b.tlm", 700), c = Sound("c.tlm", 1500);
    // The list names its file without a folder while the tool runs in the test's working
    // directory, so the name has to be looked up beside the list. The lines end in "\r\n".
    const QString listB = List("b.txt", "b.tlm\r\n");
    const QString listBc = List("bc.txt", "b.tlm\r\nc.tlm\r\n");
    // Each case mixes files and lists and gives the expected order as plain files. Voices named
    // twice stay twice: c, then the list of b and c, then a makes c, b, c, a.
    const struct {
        QStringList voices;
        QStringList sameAs;  // the same voices named one by one
    } cases[] = {
        {{a, "--list", listB}, {a, b}},
        {{"--list", listB, a}, {b, a}},
        {{c, "--list", listBc, a}, {c, b, c, a}},
        {{"--list", listB, "--list", listBc}, {b, b, c}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.voices.join(u' ').toStdString());
        for (const char* command : {"build", "preview"}) {
            QStringList common = QString::fromLatin1(command) == QLatin1String("build")
                                     ? QStringList{"build", "--model", "56"}
                                     : QStringList{"preview", "--model", "56", "--row", "2"};
            // The same two paths serve every round and are overwritten.
            const QString mixed = dir.filePath("mixed"), single = dir.filePath("single");
            const CliRun first = ZalivCli(common + k.voices + QStringList{"--output", mixed});
            const CliRun second = ZalivCli(common + k.sameAs + QStringList{"--output", single});
            // These must stop the test: after a failed run the comparison below would read files
            // left by an earlier round.
            ASSERT_EQ(first.exitCode, 0) << command << first.err.toStdString();
            ASSERT_EQ(second.exitCode, 0) << command << second.err.toStdString();
            EXPECT_EQ(Contents(mixed), Contents(single)) << command;
        }
    }
    // The order matters at all: the same voices the other way round make another image.
    const QString ab = dir.filePath("ab.bix"), ba = dir.filePath("ba.bix");
    // The counterpart to the cases above, which would also pass if the tool ignored the order or
    // sorted the voices.
    ASSERT_EQ(ZalivCli({"build", "--model", "56", a, b, "--output", ab}).exitCode, 0);
    ASSERT_EQ(ZalivCli({"build", "--model", "56", b, a, "--output", ba}).exitCode, 0);
    EXPECT_NE(Contents(ab), Contents(ba));
}

TEST_F(CliVoices, BuildYesAnswersOkToTheQuestionsAboutFiles) {
    const QString a = Sound("a.tlm", 100);
    const QString missing = dir.filePath("missing.tlm");
    const QString reference = dir.filePath("reference.bix");
    // Built from the good file alone; the run with --yes has to give the same bytes although a
    // missing file was named first.
    ASSERT_EQ(ZalivCli({"build", "--model", "6", a, "--output", reference}).exitCode, 0);
    const struct {
        bool yes;
        int exitCode;
        const char* answer;
    } cases[] = {
        {false, 1, "Отмена: ответить некому (используйте --yes)"},
        {true, 0, "OK (--yes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yes);
        // A separate name for each case, so that an image made by one cannot be taken for the
        // other's.
        const QString image = dir.filePath(c.yes ? "yes.bix" : "no.bix");
        QStringList arguments{"build", "--model", "6", missing, a, "--output", image};
        if (c.yes) arguments << "--yes";
        const CliRun run = ZalivCli(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        // The error is reported in both cases: --yes changes the answer to the question, not what
        // is said about the file.
        EXPECT_TRUE(run.err.contains(QStringLiteral("Ошибка: Файл %1 не найден").arg(missing)))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.answer))) << run.err.toStdString();
        // With OK the refused file is left out and the rest built, as the window builds it.
        EXPECT_EQ(QFile::exists(image), c.yes);
        if (c.yes) {
            EXPECT_EQ(Contents(image), Contents(reference));
        }
    }
}

TEST_F(CliVoices, TotalsPast4GiBAgreeWithTheLimitCheck) {
    // Two voices of 2 GiB and a bit: 4294968320 bytes, which 32 bits would count as 1024.
    const QString a =
        WriteSoundFile(dir.filePath("a.tlm"), {.dataLength = 0x80000000u, .durationMs = 1234567});
    const QString b =
        WriteSoundFile(dir.filePath("b.tlm"), {.dataLength = 0x80000000u, .durationMs = 12345678});
    // Each voice counts 512 bytes beyond its 2147483648 of data. The surplus of 2197821440 means a
    // limit of 2097146880 bytes, which a total cut to 32 bits, 1024, would seem to fit.
    const CliRun run = ZalivCli({"voices", a, b});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Общий объем  4294968320\n"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Излишек      2197821440  (не помещается)\n")))
        << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("\033["))) << "no colours into a pipe";
    // Durations are shown in seconds, rounded to four significant digits: 1234.567 becomes 1235.0
    // and 12345.678 becomes 1.235E+4.
    EXPECT_TRUE(run.out.contains(QStringLiteral(" 1235.0 "))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("1.235E+4"))) << run.out.toStdString();

    // On a terminal the used and surplus numbers are red.
    const QString shown = ZalivCliOnTerminal({"voices", a, b});
    // "\033[31m" switches the terminal to red and "\033[0m" back; the words before the number stay
    // outside the colour.
    EXPECT_TRUE(shown.contains(QStringLiteral("Общий объем  \033[31m4294968320\033[0m")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Излишек      \033[31m2197821440\033[0m")))
        << shown.toStdString();

    // Building has to refuse the same pair that the voices command reports as too large, which
    // ties the two calculations together.
    const CliRun build = ZalivCli({"build", "--model", "6", a, b, "--output", dir.filePath("big.bix")});
    EXPECT_EQ(build.exitCode, 1);
    EXPECT_TRUE(build.err.contains(QStringLiteral("Ошибка: Превышен максимальный объем")))
        << build.err.toStdString();
}

// The --disks folder stands in for the machine's disks: N.img is shown as drive N, and ".fixed" in
// the name marks a disk that must not be offered.
TEST(CliDevices, NoCardIsSaidOnStandardError) {
    QTemporaryDir dir;
    const QString none = dir.filePath("none"), one = dir.filePath("one");
    QDir().mkpath(none);
    QDir().mkpath(one);
    WriteFile(none + "/0.fixed.img", QByteArray(1 << 20, '\0'));  // a fixed disk is no card
    // The fixed disk is here too, so this case also shows that it is left out when a card is
    // present. An image of 1 << 20 bytes is listed as 1 Мбайт.
    WriteFile(one + "/0.fixed.img", QByteArray(1 << 20, '\0'));
    WriteFile(one + "/1.img", QByteArray(1 << 20, '\0'));
    // Finding no card is not a failure: the exit code stays 0 and the remark goes to standard
    // error, which leaves standard output empty for whoever reads the list.
    const struct {
        QString folder;
        const char* out;
        const char* err;
    } cases[] = {
        {none, "", "Карт памяти не найдено\n"},
        {one, "Устройство 1 (1 Мбайт)\t\\\\.\\PhysicalDrive1\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        const CliRun run = ZalivCli({"devices", "--disks", c.folder});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, QString::fromUtf8(c.out));
        EXPECT_EQ(run.err, QString::fromUtf8(c.err));
    }
}

TEST(CliProgress, NoProgressLineAfterDone) {
    QTemporaryDir dir;
    const QString disks = dir.filePath("disks");
    QDir().mkpath(disks);
    WriteFile(disks + "/0.fixed.img", QByteArray(1 << 20, '\0'));
    WriteFile(disks + "/1.img", QByteArray(1 << 20, '\0'));
    // The image is 4 + 40000 = 40004 bytes, a little over 39 Кбайт, hence the "39 из 39" in the
    // final progress line.
    const QString image = WriteFile(dir.filePath("image.bix"), "TOLM" + QByteArray(40000, 'x'));
    // Run on a pseudo-terminal so that the rewriting of the line is seen as a user would get it;
    // --yes answers the question about overwriting.
    const QString shown = ZalivCliOnTerminal({"write", image, "--device", "1", "--disks", disks, "--yes"});
    // The copy and the reading back each tell their progress in one line rewritten in place, ended
    // before the next words; nothing follows "Готово".
    EXPECT_EQ(shown.count(QStringLiteral("\r39 из 39 Кбайт\x1b[K\r\n")), 2) << shown.toStdString();
    // "\r" goes back to the start of the line and "\x1b[K" clears what is left of a longer earlier
    // text. Ending the output with "Готово" proves that no progress line comes after it.
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\r39 из 39 Кбайт\x1b[K\r\nГотово\r\n")))
        << shown.toStdString();
    EXPECT_FALSE(shown.contains(u'%')) << shown.toStdString();
    // The disk is larger than the image, so only its first 40004 bytes are compared.
    EXPECT_EQ(Contents(disks + "/1.img").left(40004), Contents(image));
}

TEST(CliToolkit, NeitherDisplayNorToolkitSettingsNorRuntimeFolder) {
    QTemporaryDir dir;
    const QString temporary = dir.filePath("tmp");
    QDir().mkpath(temporary);
    const QString sound = WriteSoundFile(dir.filePath("a.tlm"), {.dataLength = 10, .durationMs = 1250});

    // The label as drawn where nothing of a desktop is set.
    const QStringList label{"label", "--model", "56", "--number", "7", "--framed", "--output"};
    const QString plain = dir.filePath("plain.bin");
    // Both variables are removed here so that this picture does not depend on the desktop the
    // tests are run from. It is the reference for the runs below.
    ASSERT_EQ(ZalivCli(label + QStringList{plain, "--name", "X"}, {"QT_QPA_PLATFORM", "DISPLAY"}).exitCode,
              0);

    // With xcb a toolkit that followed the setting would need a display, and none is expected at
    // :99; minimal is another platform the drawing must not depend on.
    for (const char* platform : {"xcb", "minimal"}) {
        SCOPED_TRACE(platform);
        // A desktop session's settings, but no display to reach, no runtime folder and a temporary
        // folder of its own to see what is made there.
        const QStringList desktop{QStringLiteral("QT_QPA_PLATFORM=") + platform, "DISPLAY=:99",
                                  "XDG_RUNTIME_DIR", "TMPDIR=" + temporary};
        const QString drawn = dir.filePath(QStringLiteral("%1.bin").arg(platform));
        const struct {
            QStringList arguments;
            const char* out;  // a part of standard output; "": nothing
        } cases[] = {
            {{"--version"}, "zaliv-cli "},
            {{"voices", sound}, "01  a.tlm"},
            {label + QStringList{drawn, "--name", "X"}, ""},
            {{"label", "--model", "6", "--number", "1", "--name", "-platform", "--output", drawn + ".6"}, ""},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.arguments.join(u' ').toStdString());
            const CliRun run = ZalivCli(c.arguments, desktop);
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.err, QString());
            // The empty text needs its own branch: every string contains "", so the first check
            // would pass whatever was printed.
            if (*c.out)
                EXPECT_TRUE(run.out.contains(QString::fromUtf8(c.out))) << run.out.toStdString();
            else
                EXPECT_EQ(run.out, QString());
            // Checked after each command, hidden entries included, so the message names the
            // command that left something behind.
            EXPECT_EQ(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                      QStringList());
        }
        // "--name X" was the label's, not the toolkit's: the same picture as without a desktop.
        EXPECT_EQ(Contents(drawn), Contents(plain));
        // The name "-platform" is an option of Qt's own; here it has to reach the label as plain
        // text.
        EXPECT_TRUE(QFile::exists(drawn + ".6"));
    }
}

TEST(CliFiles, AFileThatCannotBeReadSaysWhy) {
    QTemporaryDir dir;
    const QString plainFile = WriteSoundFile(dir.filePath("plain.tlm"), {.dataLength = 10});
    const QString folder = dir.filePath("folder.tlm");
    // A folder with a sound's name, so that only its kind and not its extension can give it away.
    QDir().mkpath(folder);
    const QString loop = dir.filePath("loop.tlm");
    ASSERT_TRUE(MakeUnopenableFile(loop));  // a link to itself
    const QString missing = dir.filePath("missing.tlm");
    // The path goes on below an ordinary file, which the system reports differently from a name
    // that is missing.
    const QString underFile = plainFile + "/x.tlm";
    const QString list = WriteFile(dir.filePath("list.txt"), "missing.tlm\n");

    // One case for each reason and for the commands that open files their own way. /dev/null can
    // be opened but is no regular file, so it is refused for its format and not as missing.
    const struct {
        QStringList arguments;
        QString message;
    } cases[] = {
        {{"voices", missing}, "Ошибка: Файл " + missing + " не найден: нет такого файла или папки\n"},
        {{"voices", folder}, "Ошибка: Файл " + folder + " не найден: это папка, а не файл\n"},
        {{"voices", underFile}, "Ошибка: Файл " + underFile + " не найден: часть пути — не папка\n"},
        {{"voices", "/dev/null"}, "Ошибка: Файл /dev/null - неверный формат: это не обычный файл\n"},
        {{"build", "--model", "6", "--output", dir.filePath("x.bix"), "--list", list},
         "Ошибка: Файл " + dir.filePath("missing.tlm") + " не найден: нет такого файла или папки\n"},
        {{"build", "--model", "6", "--output", dir.filePath("x.bix"), "--list", dir.filePath("nolist.txt")},
         "Ошибка: Не удалось открыть список " + dir.filePath("nolist.txt") +
             ": нет такого файла или папки\n"},
        {{"wave", missing, "--output", dir.filePath("x.wav")},
         "Заливка звукоимитатора: Не удаётся открыть файл " + missing + ": нет такого файла или папки\n"},
        {{"wave", loop, "--output", dir.filePath("x.wav")},
         "Заливка звукоимитатора: Не удаётся открыть файл " + loop +
             ": слишком много символических ссылок\n"},
        {{"wave", "/dev/null", "--output", dir.filePath("x.wav")},
         "Ошибка: Файл /dev/null - неверный формат: это не обычный файл\n"},
        {{"write", missing, "--device", "0", "--disks", dir.path()},
         "Ошибка: Файл неправильный: нет такого файла или папки\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const CliRun run = ZalivCli(c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        // Only the beginning is compared, since more may follow: build without --yes goes on to
        // say that nobody could answer its question.
        EXPECT_TRUE(run.err.startsWith(c.message)) << run.err.toStdString();
    }
}

TEST(CliFiles, AFileWithoutRightsSaysSo) {
    // Root reads every file; the check runs as an unprivileged user where the test is root.
    QTemporaryDir dir;
    // QTemporaryDir makes its folder for the owner alone. Without this the other user could not
    // enter it, and the case of the closed file would fail for the folder's sake.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString sound = WriteSoundFile(dir.filePath("closed.tlm"), {.dataLength = 10});
    ASSERT_EQ(::chmod(QFile::encodeName(sound).constData(), 0), 0);
    const QString closedFolder = dir.filePath("closed");
    ASSERT_TRUE(QDir().mkpath(closedFolder));
    // The file has to be written before the folder loses its rights, or a test run by an ordinary
    // user could not create it.
    const QString hidden = WriteSoundFile(closedFolder + "/hidden.tlm", {.dataLength = 10});
    ASSERT_EQ(::chmod(QFile::encodeName(closedFolder).constData(), 0), 0);

    // Stays empty for an ordinary user, who runs the tool directly; for root it holds setpriv's
    // options followed by the tool, and setpriv becomes the program to start.
    QStringList command;
    QString program = QStringLiteral(ZALIV_CLI);
    if (::geteuid() == 0) {
        // Without setpriv root cannot give up its rights here, and the files would be readable
        // after all, so the test is skipped and not failed.
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) GTEST_SKIP() << "no setpriv";
        // User, group and extra groups are all given up, so that none of them can still grant
        // access.
        command = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program};
        program = QStringLiteral("setpriv");
    }
    // The output path of the wave case cannot be written either, so the message about the input
    // shows that the input is opened first.
    const struct {
        QStringList arguments;
        QString message;
    } cases[] = {
        {{"voices", sound},
         "Заливка звукоимитатора: Не удаётся открыть файл " + sound + ": нет прав на чтение\n"},
        {{"wave", sound, "--output", "/nonexistent/x.wav"},
         "Заливка звукоимитатора: Не удаётся открыть файл " + sound + ": нет прав на чтение\n"},
        {{"voices", hidden},
         "Заливка звукоимитатора: Не удаётся открыть файл " + hidden + ": нет прав на папку, где он лежит\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // Started by hand because ZalivCli has no place for a program in front of the tool.
        QProcess cli;
        cli.start(program, command + c.arguments);
        ASSERT_TRUE(cli.waitForFinished(30000));
        EXPECT_EQ(cli.exitCode(), 1);
        // Compared whole, unlike the messages of the test above: a file without rights has to give
        // this one line and nothing else.
        EXPECT_EQ(QString::fromUtf8(cli.readAllStandardError()), c.message);
    }
    ::chmod(QFile::encodeName(closedFolder).constData(), 0700);  // so that the folder can be removed
}

}  // namespace
