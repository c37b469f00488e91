// zaliv-cli: builds, checks and writes voice-bank card images from the command line.

#include <algorithm>
#include <exception>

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

void PrintHelp() {
    QString text = QStringLiteral(
        "zaliv-cli — заливка звукоимитатора из командной строки\n\n"
        "Использование: zaliv-cli КОМАНДА [ПАРАМЕТРЫ]\n\nКоманды:\n");
    std::vector<CliCommand> commands = CliCommands();
    std::sort(commands.begin(), commands.end(), [](auto& a, auto& b) { return a.order < b.order; });
    for (const auto& c : commands)
        text += QStringLiteral("  %1 %2\n      %3\n")
                    .arg(QString::fromUtf8(c.name), QString::fromUtf8(c.usage), QString::fromUtf8(c.summary));
    text += QStringLiteral("\n  --help       эта справка\n  --version    версия программы\n");
    PrintOut(text);
}

}  // namespace

int main(int argc, char** argv) {
    // The command line draws labels and previews off screen only; it never needs a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(FilterQtMessages);
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);

    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        PrintHelp();
        return args.isEmpty() ? 2 : 0;
    }
    if (args[0] == QLatin1String("--version")) {
        PrintOut(QStringLiteral("zaliv-cli %1\n").arg(QLatin1String(ZALIV_VERSION)));
        return 0;
    }
    const QString name = args.takeFirst();
    for (const auto& c : CliCommands()) {
        if (name != QLatin1String(c.name)) continue;
        try {
            return c.run(args);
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
