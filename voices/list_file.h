#pragma once
// Voice list files: plain text, one sound file path per line. Lists come from the operator's own
// editor or from "Сохранить список", which writes bare file names so that a list kept beside its
// sound files reads back wherever the folder is moved.

#include <functional>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;
class Operator;
class VoiceTable;

// A line is read in pieces of at most this many bytes; the rest of a longer line is the next entry.
inline constexpr int ListPieceSize = 1022;

// The next entry of an open list, as raw bytes: leading bytes 1 to 32 skipped, then everything up to
// the first byte below 32 (line break, tab, zero byte, ...), so inner and trailing blanks stay. A
// piece holding nothing else, or ending in a zero byte right after the blanks, is skipped whole.
// Returns nothing at the end of the list.
std::optional<QByteArray> ReadListEntry(QIODevice& list);

// The text of an entry: UTF-8 when its bytes are valid UTF-8, Windows-1251 otherwise (lists made on a
// Russian Windows system).
QString DecodeListEntry(const QByteArray& entry);

// A relative entry resolved against folder; an absolute one, or any entry when folder is empty (the
// process's current directory decides), is returned unchanged.
QString ResolveListEntry(const QString& entry, const QString& folder);

// Every entry of the list file at listPath, decoded and resolved against folder. Nothing when the
// file cannot be opened or is no regular file (a pipe or a device would never end or never answer).
std::optional<QStringList> ReadVoiceList(const QString& listPath, const QString& folder);

// Adds the voices of the list file at listPath to the end of the table, entry by entry, through
// AddVoiceFile (refresh is what it runs before a refusal's message). rowAdded runs after each added
// row, so a window can repaint while a long list loads. A Cancel in a refusal stops reading; rows added
// before stay, and *stopped (when given) tells that it happened. The table is not refreshed at the end.
// Returns false, after telling the operator, when the list cannot be opened or is no regular file;
// nothing is added then. A sound file that exists but cannot be opened throws, as AddVoiceFile does;
// the list is closed on the way out.
bool AddListVoices(VoiceTable& table, const QString& listPath, const QString& folder, Operator& op,
                   const std::function<void()>& refresh, const std::function<void()>& rowAdded = {},
                   bool* stopped = nullptr);

// The bytes of a list of the table: each row's file name column, in table order, each followed by
// CR LF; UTF-8 on Linux, the system's code page on Windows.
QByteArray VoiceListBytes(const VoiceTable& table);

// Writes the table as a list file at listPath, replacing an existing file only once the whole list is
// written. Returns false, after telling the operator, when the file cannot be created or written, or
// when a file name holds a line break or another control character, which would read back as another
// entry; nothing is written then.
bool WriteVoiceList(const VoiceTable& table, const QString& listPath, Operator& op);
