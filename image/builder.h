#pragma once
// BuildImage: the voice table turned into a card image file for a device model, with the labels,
// glyphs and pictures of its screen and the voice data.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include <QSaveFile>
#include <QString>

#include "common/model.h"
#include "image/layout.h"

class Operator;
class SideViews;
class VoiceTable;

// What the caller does at the points where the build meets the person.
struct BuildHooks {
    // The voice walk begins: the window sets BuildInProgress and clears CancelRequested.
    std::function<void()> walkStarted;
    // Once for every voice, before it is copied: the window makes the row current, repaints and lets
    // pending events run once; the command line prints progress. false cancels the build.
    std::function<bool(int row, int voiceCount)> voiceReached;
    // The walk is over, however it ended (complete, cancelled or failed): the window clears
    // BuildInProgress, makes row 1 current and refreshes and repaints the table.
    std::function<void()> walkEnded;
    // The debug strip of the window, or nullptr.
    SideViews* views = nullptr;
};

// Builds the image of the table's voice rows into fileName. True when the file is complete and in
// place. False after a failure, whose message has been shown, or after a cancellation, which shows none.
// The image is built in a temporary file beside its place and put there only once it is complete, so
// a failure or a cancel leaves whatever stood under that name as it was. A link is followed: its target
// gets the image, the link stays. Refused before anything is written: a name that is no regular file
// (a device, a pipe, a socket, a folder) and one that is the same file as one of the voices.
bool BuildImage(const VoiceTable& table, DeviceModel model, const QString& fileName, Operator& op,
                const BuildHooks& hooks = {});

// The image file while it is written, with the block the voice data passes through: a temporary file
// beside fileName until Commit puts it in place. Every write is checked: the first failure tells the
// operator "Ошибка записи файла образа" and every later write is refused, so the build can end at its
// next step.
class ImageFile {
  public:
    // Voice data moves in blocks of this size; a voice is never held whole.
    static constexpr std::size_t CopyBlockBytes = std::size_t(1) << 20;

    ImageFile(const QString& fileName, Operator& op);

    bool Create();  // the temporary file, opened for writing
    bool Write(const std::uint8_t* data, std::size_t size);
    bool WriteAt(std::uint32_t sector, const std::uint8_t* data, std::size_t size);
    bool Commit();   // the complete image into its place; a failure is told as a write error
    void Discard();  // the temporary file removed, fileName untouched

    bool Failed() const { return failed_; }
    Operator& Person() { return op_; }
    std::uint8_t* Block() { return block_.data(); }

  private:
    QSaveFile file_;
    Operator& op_;
    bool failed_ = false;
    std::vector<std::uint8_t> block_;
};

// Appends the record of the sound file at path to the image (its head, data and zero fill) and fills
// its directory entry. Returns the first sector after the record, or 0 when the file could not be read
// or the image not written (the message has been shown). A file shorter than its header says is
// completed with 0xFF.
std::uint32_t CopyVoiceFile(std::uint32_t firstSector, const QString& path,
                            std::span<std::uint8_t, DirectoryRecordBytes> entry, ImageFile& image);

// The same for a built-in sound by its resource name ("ALARMSOUND", "TIMERSOUND"). A sound missing from
// the program throws std::runtime_error.
std::uint32_t CopyResourceSound(std::uint32_t firstSector, const char* name,
                                std::span<std::uint8_t, DirectoryRecordBytes> entry, ImageFile& image);
