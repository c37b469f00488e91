// zaliv-cli voices ЗВУК.tlm...: the table as the window shows it, with the volume totals.

#include <unistd.h>

#include "cli/cli.h"
#include "common/model.h"
#include "voices/voice_table.h"
#include "voices/volume.h"

namespace {

int RunVoices(const QStringList& arguments) {
    const CliArgs args(arguments, {}, {});
    if (args.Positional().isEmpty()) throw CliError{QStringLiteral("не названо ни одного файла")};

    VoiceTable table;
    GoingOnOperator op;
    AddNamedVoices(table, args, op);
    RefreshVoiceTable(table);

    const VoiceRow& head = VoiceHeaderRow();
    auto line = [](const VoiceRow& row) {
        return row[ColNumber].leftJustified(4) + row[ColFileName].leftJustified(32) + u' ' +
               row[ColSeconds].rightJustified(8) + u' ' + row[ColSize].rightJustified(10) +
               QStringLiteral("  ") + row[ColType] + u'\n';
    };
    QString out = line(head);
    for (int r = 1; r <= table.VoiceRowCount(); ++r) out += line(table.Row(r));

    // The true total, past 4 GiB too, so that these lines and the limit check of build agree. Over the
    // card, the used and surplus numbers are red, as beside the window's table, when a terminal shows them.
    const VolumeLabels labels = MakeVolumeLabels(table.DataVolume(), DefaultMaxVolume);
    const bool red = labels.over && isatty(STDOUT_FILENO) != 0;
    const auto marked = [red](const QString& number) {
        return red ? QStringLiteral("\033[31m") + number + QStringLiteral("\033[0m") : number;
    };
    out += QStringLiteral("\nОбщий объем  %1\nМакс. объем  %2\n%3 %4%5\n")
               .arg(marked(labels.used), labels.maximum, labels.freeTitle.leftJustified(12),
                    marked(labels.free), labels.over ? QStringLiteral("  (не помещается)") : QString());
    PrintOut(out);
    return op.reported ? 1 : 0;
}

const CliRegistration registration({"voices", "ЗВУК.tlm...",
                                    "показать голоса таблицей, как в окне, с общим и свободным объемом", 10,
                                    RunVoices});

}  // namespace
