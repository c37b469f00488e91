// zaliv-cli: builds, checks and writes voice-bank card images from the command line.

#include <algorithm>
#include <exception>
#include <memory>

#include <stdlib.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include "cli/cli.h"

namespace {

// Qt's own notes (a missing runtime folder when run as root, and the like) are no business of the
// person at the terminal; real warnings still go to standard error.
void FilterQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR"))) return;
    PrintErr(message + u'\n');
}

QString HelpText() {
    QString text = QStringLiteral(
        "zaliv-cli — заливка звукоимитатора из командной строки\n\n"
        "Использование: zaliv-cli КОМАНДА [ПАРАМЕТРЫ]\n\nКоманды:\n");
    std::vector<CliCommand> commands = CliCommands();
    std::sort(commands.begin(), commands.end(), [](auto& a, auto& b) { return a.order < b.order; });
    for (const auto& c : commands)
        text += QStringLiteral("  %1 %2\n      %3\n")
                    .arg(QString::fromUtf8(c.name), QString::fromUtf8(c.usage), QString::fromUtf8(c.summary));
    text += QStringLiteral(
        "\n  --help       эта справка (zaliv-cli КОМАНДА --help — справка о команде)\n"
        "  --version    версия программы\n");
    return text;
}

QString CommandHelp(const CliCommand& c) {
    return QStringLiteral("Использование: zaliv-cli %1 %2\n%3\n")
        .arg(QString::fromUtf8(c.name), QString::fromUtf8(c.usage), QString::fromUtf8(c.summary));
}

// The toolkit for the command: the drawing part off screen for the commands that draw, the core alone
// for the rest. It sees none of the operator's arguments and none of a desktop session's choices, so
// "--name X" stays ours and no display is ever looked for.
std::unique_ptr<QCoreApplication> MakeToolkit(const CliCommand& command, char* programName) {
    static int toolkitArgc = 1;
    static char* toolkitArgv[] = {programName, nullptr};
    if (!command.draws) return std::make_unique<QCoreApplication>(toolkitArgc, toolkitArgv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("QT_QPA_PLATFORMTHEME");
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return std::make_unique<QGuiApplication>(toolkitArgc, toolkitArgv);

    // Without a runtime folder the toolkit would make a lasting "runtime-USER" folder in the temporary
    // folder, only to look for a sandbox marker in it while it starts. Lend it an empty private folder
    // for that look and take it away again.
    QByteArray lent = QFile::encodeName(QDir::tempPath() + QStringLiteral("/zaliv-cli-XXXXXX"));
    const bool lending = ::mkdtemp(lent.data()) != nullptr;
    if (lending) qputenv("XDG_RUNTIME_DIR", lent);
    auto toolkit = std::make_unique<QGuiApplication>(toolkitArgc, toolkitArgv);
    if (lending) {
        qunsetenv("XDG_RUNTIME_DIR");
        ::rmdir(lent.constData());
    }
    return toolkit;
}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(FilterQtMessages);
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

    if (args.isEmpty()) {
        PrintErr(HelpText());
        return 2;
    }
    if (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        PrintOut(HelpText());
        return 0;
    }
    if (args[0] == QLatin1String("--version")) {
        PrintOut(QStringLiteral("zaliv-cli %1\n").arg(QLatin1String(ZALIV_VERSION)));
        return 0;
    }
    const QString name = args.takeFirst();
    for (const auto& c : CliCommands()) {
        if (name != QLatin1String(c.name)) continue;
        const std::unique_ptr<QCoreApplication> toolkit = MakeToolkit(c, argv[0]);
        try {
            return c.run(args);
        } catch (const CliHelpRequest&) {
            PrintOut(CommandHelp(c));
            return 0;
        } catch (const CliError& e) {
            PrintErr(QStringLiteral("zaliv-cli %1: %2\nИспользование: zaliv-cli %1 %3\n")
                         .arg(name, e.message, QString::fromUtf8(c.usage)));
            return 2;
        } catch (const std::exception& e) {
            PrintErr(QStringLiteral("Заливка звукоимитатора: %1\n").arg(QString::fromUtf8(e.what())));
            return 1;
        }
    }
    PrintErr(QStringLiteral("zaliv-cli: неизвестная команда %1 (см. zaliv-cli --help)\n").arg(name));
    return 2;
}
