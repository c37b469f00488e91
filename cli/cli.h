#pragma once
// The pieces every subcommand of zaliv-cli shares: the registry, argument reading and the terminal
// operator.

#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>

#include <QString>
#include <QStringList>

#include "common/model.h"
#include "common/operator.h"

struct CliCommand {
    const char* name;
    const char* usage;    // one line: the arguments after the name
    const char* summary;  // one line: what it does
    int order;            // place in --help
    std::function<int(const QStringList& args)> run;
    bool draws = false;  // draws text or pictures off screen, so needs the toolkit's drawing part
};

// Each cmd_*.cpp registers its command with a static CliRegistration.
struct CliRegistration {
    explicit CliRegistration(CliCommand command);
};
const std::vector<CliCommand>& CliCommands();

// Arguments of one subcommand: options with a value (--output ФАЙЛ), flags (--yes) and the rest.
class CliArgs {
  public:
    // valueOptions and flags name the options this command takes, without the leading "--".
    // Throws CliError on an unknown option or a missing value, and CliHelpRequest on --help.
    CliArgs(const QStringList& args, const QStringList& valueOptions, const QStringList& flags);

    std::optional<QString> Value(const QString& option) const;
    QString Required(const QString& option) const;    // throws CliError when absent
    QStringList Values(const QString& option) const;  // every occurrence, in order
    bool Flag(const QString& flag) const { return flags_.contains(flag); }
    const QStringList& Positional() const { return positional_; }
    // Every option value and positional argument in command-line order; positional ones have an empty
    // option name.
    const QList<std::pair<QString, QString>>& InOrder() const { return inOrder_; }

  private:
    QList<std::pair<QString, QString>> values_;
    QList<std::pair<QString, QString>> inOrder_;
    QStringList flags_;
    QStringList positional_;
};

// A usage error: main prints it with the command's usage and exits with 2.
struct CliError {
    QString message;
};

// --help among a command's options: main prints the command's usage on standard output and exits 0.
struct CliHelpRequest {};

// Writes UTF-8 text to standard output or standard error.
void PrintOut(const QString& text);
void PrintErr(const QString& text);

// The operator of the command line: messages on standard error; questions asked on the terminal,
// answered Yes/Ok by --yes, and answered No/Cancel when nobody can be asked. Progress is drawn as one
// line on standard error when it is a terminal.
class CliOperator : public Operator {
  public:
    explicit CliOperator(bool assumeYes = false) : assumeYes_(assumeYes) {}

    // The input file the next messages are about: a message shown while it is set carries, after the
    // program's own text, why the file cannot be read, when it cannot. Empty: no file.
    void SetFileInQuestion(const QString& path) { fileInQuestion_ = path; }

    Answer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                       MessageButtons buttons) override;
    void ShowStatus(const std::string& text) override;
    void HideStatus() override;
    void SetProgressMax(std::uint32_t maximum) override;
    void SetProgress(std::uint32_t position) override;
    // On a terminal one line rewritten in place; otherwise a line each time.
    void SetProgressText(const std::string& text) override;

    // The texts of every message shown, for the exit status: a command succeeds only on its own word.
    const std::vector<std::string>& Messages() const { return messages_; }

  private:
    void EndProgressLine();

    bool assumeYes_;
    QString fileInQuestion_;
    std::uint32_t maximum_ = 0;
    bool progressLineOpen_ = false;  // a progress line is on the terminal without its line end
    bool progressDone_ = false;      // the bar reached its maximum; later positions are its reset
    bool progressInWords_ = false;   // this work's progress comes as text; positions are not shown
    std::string status_;
    std::vector<std::string> messages_;
};

// The operator of the commands that take many files: every refusal is reported and the rest still
// taken, so that one run names every bad file; the exit status tells of them.
class GoingOnOperator : public CliOperator {
  public:
    Answer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                       MessageButtons buttons) override {
        ++reported;
        CliOperator::ShowMessage(text, caption, icon, MessageButtons::Ok);
        return buttons == MessageButtons::YesNo ? Answer::Yes : Answer::Ok;
    }
    int reported = 0;
};

// The device model of --model, one of those given ("5m", "6", "56", in any case); CliError otherwise.
DeviceModel ModelOption(const CliArgs& args, std::initializer_list<DeviceModel> models);

bool StandardErrorIsTerminal();

// Why the file at path cannot be read, in the program's words ("нет такого файла или папки", "нет прав
// на чтение", "это папка, а не файл", ...), or the empty text for a readable regular file.
QString FileTrouble(const QString& path);

// Runs work on the input file at path with the operator's messages about it. A failure to open it that
// escapes as std::runtime_error is told again with the reason in the program's words.
template <typename Work>
auto WithInputFile(CliOperator& op, const QString& path, Work work) {
    op.SetFileInQuestion(path);
    struct Reset {
        CliOperator& op;
        ~Reset() { op.SetFileInQuestion({}); }
    } reset{op};
    try {
        return work();
    } catch (const std::runtime_error&) {
        const QString trouble = FileTrouble(path);
        if (trouble.isEmpty()) throw;
        throw std::runtime_error(
            QStringLiteral("Не удаётся открыть файл %1: %2").arg(path, trouble).toStdString());
    }
}

class VoiceTable;

// Adds the voices the command line names to the table in the order it names them: the entries of each
// --list СПИСОК (relative entries found beside the list) and each sound file among the positional
// arguments. Returns false when a list cannot be opened or the operator stopped the adding in a
// refusal's box (Cancel); the rows added before stay.
bool AddNamedVoices(VoiceTable& table, const CliArgs& args, CliOperator& op);
