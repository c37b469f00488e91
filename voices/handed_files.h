#pragma once
// Files handed to the program from outside the dialogs: the window's command line (`zaliv FILE...`)
// and files dropped onto the table. Each is taken as "+" or "Добавить списком" would take it, in the
// order given.

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

class Operator;
class VoiceTable;

enum class HandedFileKind {
    Voice,      // a prepared sound file (.tlm, and any file of no known kind: its header decides)
    List,       // a voice list (.txt, .pls)
    Image,      // a card image (.bix, .bie, .bin); not added to the table
    Recording,  // a sound recording (.wav, .flac, .ogg, .opus, .mp3)
};

// The kind of a handed file, by its extension, whatever its case.
HandedFileKind HandedFileKindOf(const QString& path);

struct HandedFileHooks {
    std::function<void()> refresh;       // before a refusal's message, so the rows so far are numbered
    std::function<void()> voiceAdded;    // after a sound file became a row
    std::function<void()> listRowAdded;  // after each row a list added
    // Makes the voice of a recording: the path of its .tlm, or none when it could not be made (told to
    // the operator); stop is set when the operator cancelled, and nothing further is added then. None
    // given: recordings are refused as files that are no prepared sound files.
    std::function<std::optional<QString>(const QString& recording, bool& stop)> voiceOfRecording;
};

// Adds the voices of the sound files, recordings and lists among paths to the end of the table, in
// the order of paths; images are left out (the caller offers them for writing). Relative paths are
// made absolute against the current folder first, so that a later dialog moving the current folder
// cannot make a row mean another file; a list's relative entries are found from its own folder. A
// refusal's message is the one "+" or "Добавить списком" shows; Cancel in it stops, and the result is
// false then. A list that cannot be opened is told and skipped. A sound file that exists but cannot be
// opened throws, as AddVoiceFile does.
bool AddHandedFiles(VoiceTable& table, const QStringList& paths, Operator& op, const HandedFileHooks& hooks);

// Adds the voice that voiceOfRecording makes of a recording as a new last row, with AddVoiceFile's
// result; -1 when no voice was made, 0 when the operator cancelled.
int AddRecordingFile(VoiceTable& table, const QString& path, Operator& op,
                     const std::function<void()>& refresh, const HandedFileHooks& hooks);
