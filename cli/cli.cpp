#include "cli/cli.h"

#include <cstdio>
#include <iostream>
#include <string>

#include <unistd.h>

namespace {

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

const std::vector<CliCommand>& CliCommands() {
    return Registry();
}

CliArgs::CliArgs(const QStringList& args, const QStringList& valueOptions, const QStringList& flags) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--")) {
            positional_ += args.mid(i + 1);
            break;
        }
        if (!a.startsWith(QLatin1String("--")) || a.size() == 2) {
            positional_ << a;
            continue;
        }
        QString name = a.mid(2);
        std::optional<QString> inlineValue;
        if (const qsizetype eq = name.indexOf(u'='); eq >= 0) {
            inlineValue = name.mid(eq + 1);
            name.truncate(eq);
        }
        if (valueOptions.contains(name)) {
            if (inlineValue) {
                values_.append({name, *inlineValue});
            } else if (i + 1 < args.size()) {
                values_.append({name, args[++i]});
            } else {
                throw CliError{QStringLiteral("у параметра --%1 нет значения").arg(name)};
            }
        } else if (flags.contains(name) && !inlineValue) {
            flags_ << name;
        } else {
            throw CliError{QStringLiteral("неизвестный параметр --%1").arg(name)};
        }
    }
}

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
    std::fflush(stdout);
    std::fputs(text.toUtf8().constData(), stderr);
}

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

Answer CliOperator::ShowMessage(const std::string& text, const std::string& caption, MessageIcon,
                                MessageButtons buttons) {
    messages_.push_back(text);
    if (progressLineOpen_)
        EndProgressLine();
    else if (maximum_ && StandardErrorIsTerminal())
        std::fputs("\n", stderr);
    if (caption.empty())
        std::fprintf(stderr, "%s\n", text.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    if (buttons == MessageButtons::Ok) return Answer::Ok;

    const bool yesNo = buttons == MessageButtons::YesNo;
    const Answer agree = yesNo ? Answer::Yes : Answer::Ok;
    const Answer refuse = yesNo ? Answer::No : Answer::Cancel;
    if (assumeYes_) {
        std::fprintf(stderr, "%s\n", yesNo ? "Да (--yes)" : "OK (--yes)");
        return agree;
    }
    if (!StandardInputIsTerminal()) {
        std::fprintf(stderr, "%s\n",
                     yesNo ? "Нет: ответить некому (используйте --yes)"
                           : "Отмена: ответить некому (используйте --yes)");
        return refuse;
    }
    std::fprintf(stderr, "%s", yesNo ? "Да или нет? [д/н] " : "Продолжить? [д/н] ");
    std::string line;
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

void CliOperator::SetProgressMax(std::uint32_t maximum) {
    maximum_ = maximum;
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
    if (!maximum_ || progressInWords_ || !StandardErrorIsTerminal()) return;
    const unsigned percent = unsigned(std::uint64_t(position) * 100 / maximum_);
    std::fprintf(stderr, "\r%3u%% (%u из %u)", percent, position, maximum_);
    if (position >= maximum_) std::fputs("\n", stderr);
    std::fflush(stderr);
}
