// zaliv-cli list --output СПИСОК ЗВУК.tlm...: the voice list "Сохранить список" would write for a table of
// these files: their bare names, one a line.

#include "cli/cli.h"
#include "voices/list_file.h"
#include "voices/voice_table.h"

namespace {

// Every refused file is reported and the rest still looked at, so one run names every bad file.
class CountingOperator : public CliOperator {
  public:
    Answer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                       MessageButtons buttons) override {
        if (buttons == MessageButtons::OkCancel) ++refused;
        CliOperator::ShowMessage(text, caption, icon, MessageButtons::Ok);
        return Answer::Ok;
    }
    int refused = 0;
};

int RunList(const QStringList& arguments) {
    const CliArgs args(arguments, {QStringLiteral("output")}, {});
    const QString listPath = args.Required(QStringLiteral("output"));
    if (args.Positional().isEmpty()) throw CliError{QStringLiteral("не названо ни одного файла")};

    VoiceTable table;
    CountingOperator op;
    AddNamedVoices(table, args, op);
    RefreshVoiceTable(table);
    // A list that silently lacks a voice is worse than none: an existing list is left as it was.
    if (op.refused) {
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
