/*
 * Gives the subcommands their shared base: a registry of commands, a parser for their arguments,
 * an operator that talks through the terminal, and the loading of named voices into a table. The
 * parser sorts arguments once in its constructor, and the accessors then only look them up. Its
 * command-line order is what the voice loading walks, so lists and single files can be mixed.
 * While a file is being worked on, the operator holds its path and adds to a message the reason
 * that file cannot be read. Progress calls share flags recording whether a line is still open on
 * the terminal, so a message or status first ends that line.
 */
#include "cli/cli.h"

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include "voices/list_file.h"
#include "voices/voice_table.h"

namespace {

// The vector is created on the first call, so a static CliRegistration in another source file can
// add to it whatever order the files' statics are initialized in.
std::vector<CliCommand>& Registry() {
    static std::vector<CliCommand> commands;
    return commands;
}

bool StandardInputIsTerminal() {
    return isatty(STDIN_FILENO) != 0;
}

}  // namespace

CliRegistration::CliRegistration(CliCommand command) {
    Registry().push_back(std::move(command));
}

// Commands come in the order they registered, which across source files is not fixed; the order
// field is there for sorting.
const std::vector<CliCommand>& CliCommands() {
    return Registry();
}

// Walks the arguments once. For "--model=5m a.tlm --yes", values_ gets (model, 5m), positional_
// gets a.tlm, flags_ gets yes, and inOrder_ gets the first two. Flags are left out of inOrder_.
CliArgs::CliArgs(const QStringList& args, const QStringList& valueOptions, const QStringList& flags) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Everything after a bare "--" is positional, so a file whose name begins with two dashes
        // can still be named.
        if (a == QLatin1String("--")) {
            for (const QString& rest : args.mid(i + 1)) {
                positional_ << rest;
                inOrder_.append({QString(), rest});
            }
            break;
        }
        // One dash does not make an option: "-" and "-x" are positional.
        if (!a.startsWith(QLatin1String("--")) || a.size() == 2) {
            positional_ << a;
            inOrder_.append({QString(), a});
            continue;
        }
        QString name = a.mid(2);
        std::optional<QString> inlineValue;
        // Only the first "=" separates, so "--output=a=b" has the value "a=b", and "--output=" has
        // an empty value rather than a missing one.
        if (const qsizetype eq = name.indexOf(u'='); eq >= 0) {
            inlineValue = name.mid(eq + 1);
            name.truncate(eq);
        }
        // Thrown as soon as it is reached, so errors further along the line are not reported; an
        // error before it wins.
        if (name == QLatin1String("help") && !inlineValue) throw CliHelpRequest{};
        if (valueOptions.contains(name)) {
            if (inlineValue) {
                values_.append({name, *inlineValue});
            } else if (i + 1 < args.size()) {
                // The next argument is taken whatever it looks like, even with leading dashes, and
                // the increment keeps the loop from reading it again.
                values_.append({name, args[++i]});
            } else {
                throw CliError{QStringLiteral("у параметра --%1 нет значения").arg(name)};
            }
            inOrder_.append(values_.back());
        } else if (flags.contains(name) && !inlineValue) {
            flags_ << name;
        } else {
            // A flag given a value, such as "--yes=1", also ends here.
            throw CliError{QStringLiteral("неизвестный параметр --%1").arg(name)};
        }
    }
}

// When an option is repeated, its last value counts; Values returns them all.
std::optional<QString> CliArgs::Value(const QString& option) const {
    std::optional<QString> last;
    for (const auto& [name, value] : values_)
        if (name == option) last = value;
    return last;
}

QString CliArgs::Required(const QString& option) const {
    if (auto v = Value(option)) return *v;
    throw CliError{QStringLiteral("нужен параметр --%1").arg(option)};
}

QStringList CliArgs::Values(const QString& option) const {
    QStringList all;
    for (const auto& [name, value] : values_)
        if (name == option) all << value;
    return all;
}

void PrintOut(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
}

void PrintErr(const QString& text) {
    // Standard output is buffered; flushing it first keeps the two streams in order when both go
    // to the same terminal.
    std::fflush(stdout);
    std::fputs(text.toUtf8().constData(), stderr);
}

// The models argument must contain at least one model from the table, because the error text reads
// the last allowed name.
DeviceModel ModelOption(const CliArgs& args, std::initializer_list<DeviceModel> models) {
    constexpr std::pair<const char*, DeviceModel> names[] = {
        {"5m", DeviceModel::Model5M}, {"6", DeviceModel::Model6}, {"56", DeviceModel::Model56}};
    const QString given = args.Required(QStringLiteral("model"));
    QStringList allowed;
    for (const auto& [name, model] : names) {
        if (std::find(models.begin(), models.end(), model) == models.end()) continue;
        if (given.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return model;
        allowed << QLatin1String(name);
    }
    // Three allowed names read "5m, 6 или 56"; a single one stands alone.
    const QString choice = allowed.size() == 1
                               ? allowed.front()
                               : allowed.mid(0, allowed.size() - 1).join(u", ") + " или " + allowed.back();
    throw CliError{QStringLiteral("--model: модель должна быть %1, а не «%2»").arg(choice, given)};
}

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

// Shows the message, then settles the answer: a plain Ok box returns at once, --yes agrees, and
// otherwise the terminal is asked.
Answer CliOperator::ShowMessage(const std::string& text, const std::string& caption, MessageIcon,
                                MessageButtons buttons) {
    // Stored without the caption and the file's trouble, so callers can compare it with the
    // program's own texts.
    messages_.push_back(text);
    EndProgressLine();
    std::string shown = caption.empty() ? text : caption + ": " + text;
    if (!fileInQuestion_.isEmpty())
        if (const QString trouble = FileTrouble(fileInQuestion_); !trouble.isEmpty())
            shown += ": " + trouble.toStdString();
    std::fprintf(stderr, "%s\n", shown.c_str());
    if (buttons == MessageButtons::Ok) return Answer::Ok;

    const bool yesNo = buttons == MessageButtons::YesNo;
    const Answer agree = yesNo ? Answer::Yes : Answer::Ok;
    const Answer refuse = yesNo ? Answer::No : Answer::Cancel;
    if (assumeYes_) {
        std::fprintf(stderr, "%s\n", yesNo ? "Да (--yes)" : "OK (--yes)");
        return agree;
    }
    // Piped input is never read as an answer.
    if (!StandardInputIsTerminal()) {
        std::fprintf(stderr, "%s\n",
                     yesNo ? "Нет: ответить некому (используйте --yes)"
                           : "Отмена: ответить некому (используйте --yes)");
        return refuse;
    }
    std::fprintf(stderr, "%s", yesNo ? "Да или нет? [д/н] " : "Продолжить? [д/н] ");
    std::string line;
    // End of input refuses, as does any reply below that is not a listed yes, an empty line
    // included.
    if (!std::getline(std::cin, line)) return refuse;
    const QString answer = QString::fromStdString(line).trimmed().toLower();
    const bool yes = answer == QStringLiteral("д") || answer == QStringLiteral("да") ||
                     answer == QLatin1String("y") || answer == QLatin1String("yes");
    return yes ? agree : refuse;
}

void CliOperator::ShowStatus(const std::string& text) {
    status_ = text;
    EndProgressLine();
    std::fprintf(stderr, "%s\n", text.c_str());
}

void CliOperator::HideStatus() {
    status_.clear();
    EndProgressLine();
}

// Starts a new piece of work: clears the finished and in-words states, so that SetProgress may
// draw again.
void CliOperator::SetProgressMax(std::uint32_t maximum) {
    maximum_ = maximum;
    progressDone_ = false;
    progressInWords_ = false;
}

void CliOperator::SetProgressText(const std::string& text) {
    progressInWords_ = true;
    if (StandardErrorIsTerminal()) {
        // Back to the line's start, the text, and whatever a longer text before left cleared.
        std::fprintf(stderr, "\r%s\x1b[K", text.c_str());
        progressLineOpen_ = true;
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    std::fflush(stderr);
}

void CliOperator::EndProgressLine() {
    if (progressLineOpen_) std::fputs("\n", stderr);
    progressLineOpen_ = false;
}

void CliOperator::SetProgress(std::uint32_t position) {
    // Once the line has reached its end, a position is only the bar being emptied for the next work.
    if (!maximum_ || progressDone_ || progressInWords_ || !StandardErrorIsTerminal()) return;
    // Widened to 64 bits because position * 100 overflows 32 bits from 42,949,673 upwards.
    const unsigned percent = unsigned(std::uint64_t(position) * 100 / maximum_);
    std::fprintf(stderr, "\r%3u%% (%u из %u)", percent, position, maximum_);
    progressLineOpen_ = position < maximum_;
    progressDone_ = !progressLineOpen_;
    if (progressDone_) std::fputs("\n", stderr);
    std::fflush(stderr);
}

// Checks existence, then kind, then the right to read, and returns the first obstacle found. It
// describes the moment of the call only.
QString FileTrouble(const QString& path) {
    static const std::pair<int, const char*> reasons[] = {
        {ENOENT, "нет такого файла или папки"},
        {ENOTDIR, "часть пути — не папка"},
        {EACCES, "нет прав на чтение"},
        {EPERM, "нет прав на чтение"},
        {ELOOP, "слишком много символических ссылок"},
        {ENAMETOOLONG, "слишком длинное имя"},
    };
    const auto reason = [](int error) {
        for (const auto& [code, text] : reasons)
            if (code == error) return QString::fromUtf8(text);
        return QStringLiteral("не удается прочитать (ошибка %1)").arg(error);
    };
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // Without the right to look into a folder on the way the file cannot even be seen.
    if (::stat(name.constData(), &st) != 0)
        return errno == EACCES ? QStringLiteral("нет прав на папку, где он лежит") : reason(errno);
    if (S_ISDIR(st.st_mode)) return QStringLiteral("это папка, а не файл");
    // stat follows symbolic links, so a link to a regular file passes. Pipes and devices are
    // turned away before the open below could touch them.
    if (!S_ISREG(st.st_mode)) return QStringLiteral("это не обычный файл");
    // Opening without waiting: a regular file never blocks, and nothing is read here.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return reason(errno);
    ::close(fd);
    return {};
}

namespace {

// Passes on the result of AddVoiceFile, where the caller takes 0 as the order to stop.
int AddNamedVoice(VoiceTable& table, const QString& path, CliOperator& op) {
    return WithInputFile(op, path,
                         [&] { return AddVoiceFile(table, path, op, [&] { RefreshVoiceTable(table); }); });
}

}  // namespace

// Options other than --list leave paths empty and so add nothing.
bool AddNamedVoices(VoiceTable& table, const CliArgs& args, CliOperator& op) {
    for (const auto& entry : args.InOrder()) {
        const QString& option = entry.first;
        const QString& value = entry.second;  // a plain reference: lambdas below take it
        QStringList paths;
        if (option.isEmpty()) {
            paths << value;
        } else if (option == QLatin1String("list")) {
            // Entries without a folder are taken from beside the list, as the window takes them after its
            // open dialog has made the list's folder current.
            const std::optional<QStringList> entries = ReadVoiceList(value, QFileInfo(value).absolutePath());
            if (!entries) {
                // The message is shown inside WithInputFile so that ShowMessage can append why the
                // list cannot be read.
                WithInputFile(op, value, [&] {
                    return op.ShowMessage(
                        (QStringLiteral("Не удалось открыть список ") + QDir::toNativeSeparators(value))
                            .toStdString(),
                        CaptionError, MessageIcon::Error, MessageButtons::Ok);
                });
                return false;
            }
            paths = *entries;
        }
        for (const QString& path : paths)
            if (AddNamedVoice(table, path, op) == 0) return false;
    }
    return true;
}
