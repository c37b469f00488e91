// zaliv-cli list --output СПИСОК ЗВУК.tlm...: the voice list "Сохранить список" would write for a table of
// these files: their bare names, one a line.

#include "cli/cli.h"
#include "voices/list_file.h"
#include "voices/voice_table.h"

namespace {

int RunList(const QStringList& arguments) {
    const CliArgs args(arguments, {QStringLiteral("output")}, {});
    const QString listPath = args.Required(QStringLiteral("output"));
    if (args.Positional().isEmpty()) throw CliError{QStringLiteral("не названо ни одного файла")};

    VoiceTable table;
    GoingOnOperator op;
    AddNamedVoices(table, args, op);
    RefreshVoiceTable(table);
    // A list that silently lacks a voice is worse than none: an existing list is left as it was.
    if (op.reported) {
        PrintErr(QStringLiteral("Список %1 не записан\n").arg(listPath));
        return 1;
    }
    if (!WriteVoiceList(table, listPath, op)) return 1;
    PrintOut(QStringLiteral("Записан список %1 (голосов: %2)\n").arg(listPath).arg(table.VoiceCount()));
    return 0;
}

const CliRegistration registration({"list", "--output СПИСОК ЗВУК.tlm...",
                                    "записать список голосов, как \"Сохранить список\"", 15, RunList});

}  // namespace
