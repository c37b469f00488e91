/*
 * Sends each handed path down one of three routes by its extension: lists to AddListVoices,
 * recordings through a hook that makes a voice of them, the rest but images to AddVoiceFile. The
 * routes that add a single file share one result code: 1 runs the voiceAdded hook, 0 ends the
 * whole run, and other values go on to the next path.
 */
#include "voices/handed_files.h"

#include <utility>

#include <QFileInfo>

#include "voices/list_file.h"
#include "voices/voice_table.h"

namespace {

// Names are lower case and without a dot, because they are compared with a lowercased suffix.
constexpr std::pair<const char*, HandedFileKind> KindsByExtension[] = {
    {"tlm", HandedFileKind::Voice},     {"txt", HandedFileKind::List},
    {"pls", HandedFileKind::List},      {"bix", HandedFileKind::Image},
    {"bie", HandedFileKind::Image},     {"bin", HandedFileKind::Image},
    {"wav", HandedFileKind::Recording}, {"flac", HandedFileKind::Recording},
    {"ogg", HandedFileKind::Recording}, {"opus", HandedFileKind::Recording},
    {"mp3", HandedFileKind::Recording},
};

}  // namespace

HandedFileKind HandedFileKindOf(const QString& path) {
    // Only the part after the last dot counts: "a.b.WAV" gives "wav". A name without a dot gives
    // an empty suffix, matches no row and ends up as Voice.
    const QString extension = QFileInfo(path).suffix().toLower();
    for (auto [name, kind] : KindsByExtension)
        if (extension == QLatin1String(name)) return kind;
    return HandedFileKind::Voice;
}

int AddRecordingFile(VoiceTable& table, const QString& path, Operator& op,
                     const std::function<void()>& refresh, const HandedFileHooks& hooks) {
    if (!hooks.voiceOfRecording) return AddVoiceFile(table, path, op, refresh);
    bool stop = false;
    const std::optional<QString> voice = hooks.voiceOfRecording(path, stop);
    // Tested before the voice, so a cancel wins even if the hook also returned a path.
    if (stop) return 0;
    return voice ? AddVoiceFile(table, *voice, op, refresh) : -1;
}

bool AddHandedFiles(VoiceTable& table, const QStringList& paths, Operator& op, const HandedFileHooks& hooks) {
    // Calling an empty std::function throws, so this wrapper makes a missing refresh hook do
    // nothing.
    const auto refresh = [&] {
        if (hooks.refresh) hooks.refresh();
    };
    for (const QString& given : paths) {
        const QString path = QFileInfo(given).absoluteFilePath();
        int added = 1;
        switch (HandedFileKindOf(path)) {
            case HandedFileKind::Image:
                // Continues the loop over paths, passing by the checks of added below the switch.
                continue;
            case HandedFileKind::List: {
                bool stopped = false;
                AddListVoices(
                    table, path, QFileInfo(path).absolutePath(), op, refresh,
                    [&] {
                        if (hooks.listRowAdded) hooks.listRowAdded();
                    },
                    &stopped);
                // The return value of AddListVoices is true after a cancel too, so only this flag
                // can end the run.
                if (stopped) return false;
                continue;
            }
            case HandedFileKind::Recording:
                added = AddRecordingFile(table, path, op, refresh, hooks);
                break;
            case HandedFileKind::Voice:
                added = AddVoiceFile(table, path, op, refresh);
                break;
        }
        if (added == 1 && hooks.voiceAdded) hooks.voiceAdded();
        if (added == 0) return false;
    }
    return true;
}
