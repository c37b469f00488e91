// zaliv-cli preview: the window's screen preview box for a table of voices and a selected row, as a
// PNG picture.

#include "cli/cli.h"
#include "display/preview.h"
#include "voices/voice_table.h"

namespace {

// Draws the preview screen for one selected row and saves it as an enlarged PNG. The voices are
// loaded into a VoiceTable and refreshed before the row is checked, because only then is the row
// count known. The file names go to RefreshPreview, which fills the screens, and the one for the
// chosen model is saved.
int RunPreview(const QStringList& arguments) {
    const CliArgs args(arguments, {"model", "row", "list", "output", "scale"}, {});
    const DeviceModel model = ModelOption(args, {DeviceModel::Model6, DeviceModel::Model56});
    bool ok = false;
    const int row = args.Required(QStringLiteral("row")).toInt(&ok);
    if (!ok || row < 0) throw CliError{QStringLiteral("--row: номер строки таблицы, 0 или больше")};
    const int scale = args.Value(QStringLiteral("scale")).value_or(QStringLiteral("1")).toInt(&ok);
    if (!ok || scale < 1 || scale > 16) throw CliError{QStringLiteral("--scale: увеличение от 1 до 16")};
    const QString output = args.Required(QStringLiteral("output"));

    VoiceTable table;
    GoingOnOperator op;
    if (!AddNamedVoices(table, args, op)) return 1;
    RefreshVoiceTable(table);
    // Voices occupy rows 1 to VoiceRowCount, so with three voices row 3 passes and row 4 throws.
    // Row 0 is accepted even for an empty table.
    if (row > table.VoiceRowCount())
        throw CliError{
            QStringLiteral("в таблице %1 голосов, строки %2 нет").arg(table.VoiceRowCount()).arg(row)};

    QStringList fileNames;
    // The list is zero-based while the table's voices start at row 1: row 1 lands in fileNames[0].
    // The row itself is passed on in table numbering.
    for (int r = 1; r <= table.VoiceRowCount(); ++r) fileNames << table.Cell(r, ColFileName);
    PreviewScreens screens;
    RefreshPreview(screens, fileNames, row, model, false);
    const QImage& box = model == DeviceModel::Model6 ? screens.oledscreen : screens.oledscreen56;
    if (!box.scaled(box.size() * scale).save(output, "PNG")) {
        PrintErr(QStringLiteral("Не удалось записать файл %1\n").arg(output));
        return 1;
    }
    // A problem reported along the way still gives status 1, although the picture has been
    // written.
    return op.reported ? 1 : 0;
}

const CliRegistration registration(
    {"preview", "--model 6|56 --row R [--list СПИСОК]... [ЗВУК.tlm]... [--scale N] --output ФАЙЛ.png",
     "экран звукоимитатора для выбранной строки таблицы, как в окне (картинка PNG); голоса списков и "
     "файлов в том порядке, в каком они названы",
     45, RunPreview, true});

}  // namespace
