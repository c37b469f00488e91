#pragma once
// The pieces every subcommand of zaliv-cli shares: the registry, argument reading and the terminal
// operator.

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

#include "common/operator.h"

struct CliCommand {
    const char* name;
    const char* usage;    // one line: the arguments after the name
    const char* summary;  // one line: what it does
    int order;            // place in --help
    std::function<int(const QStringList& args)> run;
};

// Each cmd_*.cpp registers its command with a static CliRegistration.
struct CliRegistration {
    explicit CliRegistration(CliCommand command);
};
const std::vector<CliCommand>& CliCommands();

// Arguments of one subcommand: options with a value (--output FILE), flags (--yes) and the rest.
class CliArgs {
  public:
    // valueOptions and flags name the options this command takes, without the leading "--".
    // Throws CliError on an unknown option or a missing value.
    CliArgs(const QStringList& args, const QStringList& valueOptions, const QStringList& flags);

    std::optional<QString> Value(const QString& option) const;
    QString Required(const QString& option) const;    // throws CliError when absent
    QStringList Values(const QString& option) const;  // every occurrence, in order
    bool Flag(const QString& flag) const { return flags_.contains(flag); }
    const QStringList& Positional() const { return positional_; }

  private:
    QList<std::pair<QString, QString>> values_;
    QStringList flags_;
    QStringList positional_;
};

// A usage error: main prints it with the command's usage and exits with 2.
struct CliError {
    QString message;
};

// Writes UTF-8 text to standard output or standard error.
void PrintOut(const QString& text);
void PrintErr(const QString& text);

// The operator of the command line: messages on standard error; questions asked on the terminal,
// answered Yes/Ok by --yes, and answered No/Cancel when nobody can be asked. Progress is drawn as one
// line on standard error when it is a terminal.
class CliOperator : public Operator {
  public:
    explicit CliOperator(bool assumeYes = false) : assumeYes_(assumeYes) {}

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
    std::uint32_t maximum_ = 0;
    bool progressLineOpen_ = false;  // a progress line is on the terminal without its line end
    bool progressInWords_ = false;   // this work's progress comes as text; positions are not shown
    std::string status_;
    std::vector<std::string> messages_;
};

bool StandardErrorIsTerminal();
