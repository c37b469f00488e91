/*
 * Turns a recording into a voice file and settles with the operator what happens to an existing
 * one. A place is found first, the recording is encoded into its temporary stream, and only then
 * is the target name claimed through Commit. The PendingFile is owned locally, so each return
 * without a successful Commit also removes the temporary file.
 */
#include "encoder/voice_from_recording.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "encoder/encode_recording.h"
#include "encoder/pending_file.h"

namespace {

constexpr std::uint32_t ProgressSteps = 1000;
// The four-iterator equal also compares lengths, so a file that is merely the beginning of the
// other differs. A file that cannot be opened counts as different, which leads to the question
// rather than to silent reuse.
bool SameContents(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) return false;
    return std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
}

void ShowError(Operator& op, const std::string& text) {
    op.ShowMessage(text, CaptionError, MessageIcon::Error, MessageButtons::Ok);
}

// A place for the voice: beside the recording, or in the user's folder when that folder refuses files.
std::unique_ptr<PendingFile> PlaceFor(const std::filesystem::path& recording, std::string& target,
                                      Operator& op) {
    // take.wav and take.mp3 both become take.tlm, so two recordings can meet at one target.
    const std::filesystem::path name = recording.filename().replace_extension(".tlm");
    target = (recording.parent_path() / name).string();
    auto file = std::make_unique<PendingFile>(target);
    if (file->Stream()) return file;
    // Taken so that create_directories does not throw; if the folder is still unusable, the second
    // PendingFile reports it.
    std::error_code error;
    const std::filesystem::path folder = UserVoiceFolder();
    std::filesystem::create_directories(folder, error);
    target = (folder / name).string();
    file = std::make_unique<PendingFile>(target);
    if (file->Stream()) return file;
    ShowError(op, file->Error());
    return nullptr;
}

}  // namespace

std::string UserVoiceFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    // A relative or empty value is ignored in favour of the home folder.
    if (data && *data == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : "/") / ".local" / "share";
    }
    return (base / "zaliv" / "voices").string();
}

std::optional<std::string> VoiceFromRecording(const std::string& recording, Operator& op,
                                              const std::function<bool()>& keepGoing) {
    std::string target;
    std::unique_ptr<PendingFile> file = PlaceFor(recording, target, op);
    if (!file) return std::nullopt;

    op.SetProgressMax(ProgressSteps);
    const EncodeProgress progress = [&](std::uint64_t done, std::uint64_t total) {
        // Multiplied before dividing, since done / total alone would be 0 until the end: 250 of
        // 1000 frames gives step 250. A total of 0 shows no progress.
        op.SetProgress(total ? std::uint32_t(done * ProgressSteps / total) : 0);
        return !keepGoing || keepGoing();
    };
    const EncodeResult result = EncodeRecordingInto(recording, file->Stream(), EncodeOptions{}, progress);
    op.SetProgress(0);
    if (result.status == EncodeStatus::Cancelled) return std::nullopt;
    if (result.status == EncodeStatus::Failed) {
        ShowError(op, result.error);
        return std::nullopt;
    }

    // The first round never overwrites; replace becomes true only after the operator's Yes reaches
    // the break below.
    for (bool replace = false;; replace = true) {
        switch (file->Commit(replace)) {
            case PendingFile::CommitResult::Done:
                if (const std::string clipped = ClippingMessage(recording, result.clippedSamples);
                    !clipped.empty())
                    op.ShowMessage(clipped, CaptionWarning, MessageIcon::Warning, MessageButtons::Ok);
                return target;
            case PendingFile::CommitResult::Failed:
                ShowError(op, file->Error());
                return std::nullopt;
            case PendingFile::CommitResult::TargetExists:
                // Commit has already flushed and closed the temporary file, so its full contents
                // can be read by path here.
                if (SameContents(file->TemporaryPath(), target)) return target;
                if (op.ShowMessage(
                        "Файл " + target + " уже существует и отличается от голоса из звукозаписи " +
                            recording + ". Заменить его?",
                        CaptionWarning, MessageIcon::Warning, MessageButtons::YesNo) != Answer::Yes)
                    return std::nullopt;
                break;
        }
    }
}
