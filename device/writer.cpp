#include "device/writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "device/windows_path.h"

namespace {

// An image larger than this cannot be described by the 32-bit sizes of the image format.
constexpr std::uint64_t LargestImageBytes = 0xFFFFFFFFull;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using ImageFilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The image is read through a buffer of many pieces: the same bytes piece by piece, with a fraction
// of the reads.
constexpr std::size_t ReadBufferBytes = std::size_t{1} << 20;

ImageFilePtr OpenImage(const std::string& path) {
    ImageFilePtr file(OpenFileUtf8(path, "rb"));
    if (file) std::setvbuf(file.get(), nullptr, _IOFBF, ReadBufferBytes);
    return file;
}

// The size of the open file, taken from the file itself; none when it cannot be told.
std::optional<std::uint64_t> SizeOf(std::FILE* file) {
#ifdef _WIN32
    if (_fseeki64(file, 0, SEEK_END) != 0) return std::nullopt;
    const long long size = _ftelli64(file);
    if (size < 0 || _fseeki64(file, 0, SEEK_SET) != 0) return std::nullopt;
#else
    if (fseeko(file, 0, SEEK_END) != 0) return std::nullopt;
    const off_t size = ftello(file);
    if (size < 0 || fseeko(file, 0, SEEK_SET) != 0) return std::nullopt;
#endif
    return static_cast<std::uint64_t>(size);
}

std::uint32_t SectorsOf(std::uint64_t bytes) {
    return static_cast<std::uint32_t>((bytes + 511) / 512);
}

void ShowError(Operator& op, const std::string& text) {
    op.ShowMessage(text, CaptionError, MessageIcon::Error, MessageButtons::Ok);
}

WriteOutcome OutcomeOf(OpenFailure failure) {
    return failure == OpenFailure::NoRights ? WriteOutcome::NoRights
           : failure == OpenFailure::Busy   ? WriteOutcome::Busy
                                            : WriteOutcome::Unavailable;
}

}  // namespace

std::string CardHoldsFilesQuestion(std::uint32_t number, const std::string& volume) {
    return "Устройство " + std::to_string(number) + " содержит файлы на диске " + volume + ":\n Продолжить?";
}

std::string UnusualCardSizeWarning(std::uint32_t mebibytes) {
    return "Нестандартный объем памяти: " + std::to_string(mebibytes) + " Мб";
}

std::uint32_t CheckImageFile(const std::string& path) {
    const ImageFilePtr file = OpenImage(path);
    if (!file) return 0;
    const auto size = SizeOf(file.get());
    if (!size || *size > LargestImageBytes) return 0;
    std::array<char, 512> head{};
    const std::size_t got = std::fread(head.data(), 1, head.size(), file.get());
    if (got < 4 || std::memcmp(head.data(), "TOLM", 4) != 0) return 0;
    return SectorsOf(*size);
}

std::vector<std::string> FindCardVolumes(DiskAccess& disks, std::uint32_t number) {
    std::vector<std::string> found;
    for (const std::string& volume : disks.VolumeNames())
        if (disks.GetVolumeDiskNumber(volume) == number) found.push_back(volume);
    return found;
}

std::uint32_t CopyImageToDisk(DiskHandle& card, const std::string& imagePath, std::uint32_t firstSector,
                              Operator& op) {
    const ImageFilePtr file = OpenImage(imagePath);
    const std::optional<std::uint64_t> size = file ? SizeOf(file.get()) : std::nullopt;
    if (file && (!size || *size > LargestImageBytes)) {
        // Never copy part of an image and call it written.
        ShowError(op, TextFileReadError);
        return 0;
    }
    const std::uint64_t bytes = size.value_or(0);
    const std::uint32_t sectors = SectorsOf(bytes);
    const std::uint32_t pieces = (sectors + PieceSectors - 1) / PieceSectors;

    op.SetProgressMax(pieces);
    if (!card.SeekDisk(firstSector * 512)) {
        if (pieces == 0) return 0;
        ShowError(op, TextDeviceWriteError);
        return 0;
    }

    std::vector<std::uint8_t> piece(PieceBytes);
    for (std::uint32_t i = 0; i < pieces; ++i) {
        const std::uint64_t offset = std::uint64_t{i} * PieceBytes;
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(PieceBytes, bytes - offset));
        // A file that shrank under us is a read failure too: the card must not get less than the image.
        if (std::fread(piece.data(), 1, wanted, file.get()) != wanted) {
            ShowError(op, TextFileReadError);
            return 0;
        }
        if (!card.WriteDisk(std::span(piece.data(), wanted)) ||
            ((i + 1) % WriteBehindPieces == 0 && !card.WriteBehind())) {
            ShowError(op, TextDeviceWriteError);
            return 0;
        }
        if (i % ProgressEveryPieces == 0) op.SetProgress(i);
    }
    if (pieces > 0 && !card.FlushDisk()) {
        ShowError(op, TextDeviceWriteError);
        return 0;
    }
    op.SetProgress(pieces);
    return sectors;
}

std::string DeviceUnavailableMessage(WriteOutcome outcome, const std::string& cause) {
    const char* why = outcome == WriteOutcome::Busy            ? TextBusyLine
                      : outcome == WriteOutcome::MayNotUnmount ? TextMayNotUnmountLine
                                                               : "";
    const std::string line = cause.empty() ? why : cause;
    return line.empty() ? std::string(TextDeviceUnavailable) : TextDeviceUnavailable + ("\n" + line);
}

WriteOutcome WriteImageToCard(DiskAccess& disks, const std::string& devicePath, const std::string& imagePath,
                              Operator& op) {
    // With nothing selected there is no drive number and nothing is touched at all.
    const std::optional<std::uint32_t> number = devicePath.empty() ? std::nullopt : DriveNumberOf(devicePath);
    if (!number) {
        ShowError(op, TextDeviceUnavailable);
        return WriteOutcome::Unavailable;
    }

    // The card is opened before anything is asked about it: the operator is never asked whether to
    // overwrite a card that cannot be written.
    auto [card, failure, line] = disks.OpenDisk(devicePath, DiskMode::ReadWrite);
    if (!card) {
        const WriteOutcome outcome = OutcomeOf(failure);
        ShowError(op, DeviceUnavailableMessage(outcome, line));
        return outcome;
    }
    // Every return from here closes the card: the handle is closed when it goes.

    // Only the first volume is asked about and dismounted afterwards; every volume is let go of below.
    const std::vector<std::string> volumes = FindCardVolumes(disks, *number);
    if (!volumes.empty() && disks.VolumeHasEntries(volumes.front())) {
        const Answer answer = op.ShowMessage(CardHoldsFilesQuestion(*number, volumes.front()), CaptionWarning,
                                             MessageIcon::Warning, MessageButtons::YesNo);
        if (answer != Answer::Yes) return WriteOutcome::Declined;
    }

    const std::optional<DiskGeometry> geometry = card->GetGeometry();
    if (!geometry) {
        ShowError(op, TextDeviceUnavailable);
        return WriteOutcome::Unavailable;
    }
    const std::uint32_t mebibytes = MebibytesOf(*geometry);
    if (mebibytes < SmallestUsualCardMebibytes || mebibytes > LargestUsualCardMebibytes) {
        const Answer answer = op.ShowMessage(UnusualCardSizeWarning(mebibytes), CaptionWarning,
                                             MessageIcon::Warning, MessageButtons::OkCancel);
        if (answer == Answer::Cancel) return WriteOutcome::Declined;
    }

    // Writing under a mounted file system would let the system write its cached metadata over the
    // image afterwards; so every volume goes first, and the card is held alone while it is written.
    const UnmountResult unmounted = disks.UnmountDiskVolumes(*number);
    if (unmounted != UnmountResult::Unmounted) {
        const WriteOutcome outcome =
            unmounted == UnmountResult::NotAllowed ? WriteOutcome::MayNotUnmount : WriteOutcome::Busy;
        ShowError(op, DeviceUnavailableMessage(outcome));
        return outcome;
    }
    if (!card->LockDisk()) {
        const DiskHandle::LockRefusal refusal = card->WhyNotLocked();
        const WriteOutcome outcome = OutcomeOf(refusal.failure);
        ShowError(op, DeviceUnavailableMessage(outcome, refusal.line));
        return outcome;
    }

    op.ShowStatus(TextWritingStatus);
    const std::uint32_t written = CopyImageToDisk(*card, imagePath, 0, op);
    card->RereadDisk();
    card.reset();  // closed before its first volume is let go of
    if (!volumes.empty()) disks.DismountVolume(*number, volumes.front());
    if (written != 0) op.ShowMessage(TextDone, "", MessageIcon::Information, MessageButtons::Ok);
    op.SetProgress(0);
    op.HideStatus();
    return written != 0 ? WriteOutcome::Done : WriteOutcome::Failed;
}
