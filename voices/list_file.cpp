/*
 * Turns list files into paths or table rows and writes the table back as a list. Both readers take
 * the same steps: open, skip the UTF-8 mark once, then read, decode and resolve entry after entry;
 * ReadVoiceList collects the results, while AddListVoices passes each to AddVoiceFile at once.
 * Writing checks the names of all rows before it touches the disk, then saves the bytes in one go.
 */
#include "voices/list_file.h"

#include <algorithm>
#include <array>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include "common/operator.h"
#include "voices/input_file.h"
#include "voices/voice_table.h"

namespace {

// Windows-1251 from 0x80 to 0xBF; 0xC0 to 0xFF are А to я in order. 0x98 is unassigned and kept as
// the control character of the same number, as Windows itself maps it.
constexpr std::array<char16_t, 64> Cp1251High = {
    u'\u0402', u'\u0403', u'\u201A', u'\u0453', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u20AC', u'\u2030', u'\u0409', u'\u2039', u'\u040A', u'\u040C', u'\u040B', u'\u040F',
    u'\u0452', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u0098', u'\u2122', u'\u0459', u'\u203A', u'\u045A', u'\u045C', u'\u045B', u'\u045F',
    u'\u00A0', u'\u040E', u'\u045E', u'\u0408', u'\u00A4', u'\u0490', u'\u00A6', u'\u00A7',
    u'\u0401', u'\u00A9', u'\u0404', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u0407',
    u'\u00B0', u'\u00B1', u'\u0406', u'\u0456', u'\u0491', u'\u00B5', u'\u00B6', u'\u00B7',
    u'\u0451', u'\u2116', u'\u0454', u'\u00BB', u'\u0458', u'\u0405', u'\u0455', u'\u0457',
};

// Works byte by byte in three ranges: ASCII as it is, the table for the middle, an offset for the
// letters. 0xA8 takes table index 40, U+0401; 0xFF becomes U+0410 + 63 = U+044F.
QString FromWindows1251(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for ASCII without
        // this cast.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            text += QChar(b);
        else if (b < 0xC0)
            text += QChar(Cp1251High[b - 0x80]);
        else
            text += QChar(char16_t(u'\u0410' + (b - 0xC0)));
    }
    return text;
}

// A text editor's UTF-8 mark at the start of a list is no part of the first path.
void SkipUtf8Mark(QIODevice& list) {
    // peek leaves the read position alone, so a list without the mark loses nothing.
    const QByteArray start = list.peek(3);
    if (start == QByteArrayLiteral("\xEF\xBB\xBF")) list.skip(3);
}

void TellOperator(Operator& op, const QString& text) {
    op.ShowMessage(text.toStdString(), CaptionError, MessageIcon::Error, MessageButtons::Ok);
}

}  // namespace

std::optional<QByteArray> ReadListEntry(QIODevice& list) {
    // One piece of a line: at most ListPieceSize bytes, up to and including its line feed.
    char piece[ListPieceSize + 2];
    for (;;) {
        // readLine counts its closing zero in the limit, so this reads at most ListPieceSize
        // bytes.
        const qint64 length = list.readLine(piece, ListPieceSize + 1);
        // A blank line still has its line feed and so a length of 1; zero or less means the end or
        // a read error, and both end the list.
        if (length <= 0) return std::nullopt;
        qint64 start = 0;
        while (start < length && piece[start] >= 1 && piece[start] <= 32) ++start;
        if (start == length || piece[start] == 0) continue;
        // The byte at start is above 32 here, so an entry is never empty. The cast keeps bytes
        // from 0x80 up in the text. For "  a b \r\n" start is 2 and end is 6, which gives "a b "
        // with its trailing blank.
        qint64 end = start;
        while (end < length && static_cast<unsigned char>(piece[end]) >= 32) ++end;
        return QByteArray(piece + start, end - start);
    }
}

QString DecodeListEntry(const QByteArray& entry) {
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // next call: an entry ending in a lone 0xD0 is read as Windows-1251.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(entry);
    if (!utf8.hasError()) return text;
    return FromWindows1251(entry);
}

QString ResolveListEntry(const QString& entry, const QString& folder) {
    if (folder.isEmpty() || !QDir::isRelativePath(entry)) return entry;
    return QDir(folder).filePath(entry);
}

std::optional<QStringList> ReadVoiceList(const QString& listPath, const QString& folder) {
    QFile list;
    if (OpenInputFile(list, listPath) != RegularFileStatus::Opened) return std::nullopt;
    SkipUtf8Mark(list);
    QStringList entries;
    while (const auto entry = ReadListEntry(list))
        entries << ResolveListEntry(DecodeListEntry(*entry), folder);
    return entries;
}

bool AddListVoices(VoiceTable& table, const QString& listPath, const QString& folder, Operator& op,
                   const std::function<void()>& refresh, const std::function<void()>& rowAdded,
                   bool* stopped) {
    // Cleared before the list is opened, so the caller can read it after a failure too.
    if (stopped) *stopped = false;
    QFile list;
    if (OpenInputFile(list, listPath) != RegularFileStatus::Opened) {
        TellOperator(op, QStringLiteral("Не удалось открыть список ") + QDir::toNativeSeparators(listPath));
        return false;
    }
    SkipUtf8Mark(list);
    while (const auto entry = ReadListEntry(list)) {
        const int added = AddVoiceFile(table, ResolveListEntry(DecodeListEntry(*entry), folder), op, refresh);
        // Only 0 ends the list; after another refusal the loop goes on with the next entry.
        if (added == 0) {
            if (stopped) *stopped = true;
            break;
        }
        if (added == 1 && rowAdded) rowAdded();
    }
    return true;
}

QByteArray VoiceListBytes(const VoiceTable& table) {
#ifdef _WIN32
    QStringEncoder encode(QStringConverter::System);
#else
    QStringEncoder encode(QStringConverter::Utf8);
#endif
    QByteArray bytes;
    for (int r = 1; r <= table.VoiceRowCount(); ++r) {
        bytes += encode.encode(table.Cell(r, ColFileName));
        // On reading back, ReadListEntry ends the entry at the CR, and the LF is consumed with the
        // same piece.
        bytes += "\r\n";
    }
    return bytes;
}

bool WriteVoiceList(const VoiceTable& table, const QString& listPath, Operator& op) {
    // A line break, tab or other control character ends an entry when the list is read back: such a
    // name would come back as another file, or as two.
    for (int r = 1; r <= table.VoiceRowCount(); ++r) {
        // A copy, since the control characters are replaced for the message only; the table keeps
        // its name.
        QString name = table.Cell(r, ColFileName);
        const auto control = [](QChar c) { return c.unicode() < 32; };
        if (std::none_of(name.begin(), name.end(), control)) continue;
        std::replace_if(name.begin(), name.end(), control, u'?');  // shown, not obeyed
        TellOperator(op, QStringLiteral("Список не записан: в имени файла «") + name +
                             QStringLiteral("» есть перевод строки или другой управляющий знак"));
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place of the target in commit; a return
    // before that leaves an existing list as it was.
    QSaveFile list(listPath);
    if (!list.open(QIODevice::WriteOnly)) {
        TellOperator(op, QStringLiteral("Не удалось создать список ") + QDir::toNativeSeparators(listPath));
        return false;
    }
    const QByteArray bytes = VoiceListBytes(table);
    // The order matters: after a short write commit is not called, so a partial list never
    // replaces the old one.
    if (list.write(bytes) != bytes.size() || !list.commit()) {
        TellOperator(op, QStringLiteral("Не удалось записать список ") + QDir::toNativeSeparators(listPath));
        return false;
    }
    return true;
}
