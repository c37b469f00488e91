#include "device/writer.h"

#include "device/progress_meter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <future>
#include <optional>
#include <span>
#include <vector>

namespace {

// An image larger than this cannot be described by the 32-bit sizes of the image format.
constexpr std::uint64_t LargestImageBytes = 0xFFFFFFFFull;

constexpr std::size_t ReadBytes = std::size_t{ReadPieces} * PieceBytes;

// Direct reads from a card want memory aligned to its blocks.
constexpr std::size_t CardReadAlignment = 4096;

// Memory whose first byte is aligned so, of the size asked for.
class AlignedBytes {
  public:
    explicit AlignedBytes(std::size_t size) : storage_(size + CardReadAlignment) {
        const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
        start_ = storage_.data() + (CardReadAlignment - address % CardReadAlignment) % CardReadAlignment;
    }
    AlignedBytes(const AlignedBytes&) = delete;
    AlignedBytes& operator=(const AlignedBytes&) = delete;
    std::uint8_t* get() const { return start_; }

  private:
    std::vector<std::uint8_t> storage_;
    std::uint8_t* start_;
};

std::uint32_t SectorsOf(std::uint64_t bytes) {
    return static_cast<std::uint32_t>((bytes + 511) / 512);
}

std::uint32_t PiecesOf(std::uint32_t sectors) {
    return (sectors + PieceSectors - 1) / PieceSectors;
}

// The words beside the bar, when the meter has something new to say.
void Tell(Operator& op, ProgressMeter& meter, std::uint64_t doneBytes) {
    if (const std::string text = meter.Update(doneBytes); !text.empty()) op.SetProgressText(text);
}

void ShowError(Operator& op, const std::string& text) {
    op.ShowMessage(text, CaptionError, MessageIcon::Error, MessageButtons::Ok);
}

// A byte offset in mebibytes as the messages write it: two decimals, a decimal comma.
std::string MebibytesText(std::uint64_t offset) {
    const std::uint64_t hundredths = (offset * 100 + (1 << 19)) >> 20;
    char text[32];
    std::snprintf(text, sizeof text, "%llu,%02llu", static_cast<unsigned long long>(hundredths / 100),
                  static_cast<unsigned long long>(hundredths % 100));
    return text;
}

constexpr const char* CardMayBeBadText = ".\nКарта может быть неисправной или поддельной.";

}  // namespace

std::string CardHoldsFilesQuestion(std::uint32_t number, const std::string& volume) {
    return "Устройство " + std::to_string(number) + " содержит файлы на диске " + volume + ":\n Продолжить?";
}

std::string UnusualCardSizeWarning(std::uint32_t mebibytes) {
    return "Нестандартный объем памяти: " + std::to_string(mebibytes) + " Мб";
}

std::string CardMismatchMessage(std::uint64_t offset) {
    return "Карта не содержит записанного образа: отличие с байта " + std::to_string(offset) + " (" +
           MebibytesText(offset) + " Мбайт)" + CardMayBeBadText;
}

std::string CardReadFailureMessage(std::uint64_t offset) {
    return "Карта не содержит записанного образа: она не читается с байта " + std::to_string(offset) + " (" +
           MebibytesText(offset) + " Мбайт)" + CardMayBeBadText;
}

std::uint32_t CheckImageFile(const ImageSource& image) {
    if (image.Size() > LargestImageBytes || image.Size() < 4) return 0;
    std::array<std::uint8_t, 4> magic{};
    if (!image.ReadAt(0, magic) || std::memcmp(magic.data(), "TOLM", 4) != 0) return 0;
    return SectorsOf(image.Size());
}

std::uint32_t CheckImageFile(const std::string& path) {
    const std::optional<ImageSource> image = ImageSource::Open(path);
    return image ? CheckImageFile(*image) : 0;
}

std::vector<std::string> FindCardVolumes(DiskAccess& disks, std::uint32_t number) {
    std::vector<std::string> found;
    for (const std::string& volume : disks.VolumeNames())
        if (disks.GetVolumeDiskNumber(volume) == number) found.push_back(volume);
    return found;
}

std::uint32_t CopyImageToDisk(DiskHandle& card, const ImageSource* image, std::uint32_t firstSector,
                              Operator& op) {
    if (image && image->Size() > LargestImageBytes) {
        // Never copy part of an image and call it written.
        ShowError(op, TextFileReadError);
        return 0;
    }
    const std::uint64_t bytes = image ? image->Size() : 0;
    const std::uint32_t sectors = SectorsOf(bytes);
    const std::uint32_t pieces = PiecesOf(sectors);

    op.SetProgressMax(pieces);
    if (!card.SeekDisk(firstSector * 512)) {
        if (pieces == 0) return 0;
        ShowError(op, TextDeviceWriteError);
        return 0;
    }

    // The file is read many pieces at a time, and the card gets them a buffer at a time, piece after
    // piece; the bar moves and the data is pushed out at the pieces it always did.
    std::vector<std::uint8_t> buffer(ReadBytes);
    std::vector<std::span<const std::uint8_t>> run;
    ProgressMeter meter(bytes);
    for (std::uint32_t first = 0; first < pieces; first += ReadPieces) {
        const std::uint64_t offset = std::uint64_t{first} * PieceBytes;
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(ReadBytes, bytes - offset));
        // A file that shrank under us is a read failure too: the card must not get less than the image.
        if (!image->ReadAt(offset, std::span(buffer.data(), wanted))) {
            ShowError(op, TextFileReadError);
            return 0;
        }
        run.clear();
        for (std::size_t at = 0; at < wanted; at += PieceBytes)
            run.emplace_back(buffer.data() + at, std::min<std::size_t>(PieceBytes, wanted - at));
        const std::uint32_t end = first + static_cast<std::uint32_t>(run.size());
        if (!card.WritePieces(run) || (end % WriteBehindPieces == 0 && !card.WriteBehind())) {
            ShowError(op, TextDeviceWriteError);
            return 0;
        }
        for (std::uint32_t i = (first + ProgressEveryPieces - 1) / ProgressEveryPieces * ProgressEveryPieces;
             i < end; i += ProgressEveryPieces)
            op.SetProgress(i);
        Tell(op, meter, offset + wanted);
    }
    if (pieces > 0 && !card.FlushDisk()) {
        ShowError(op, TextDeviceWriteError);
        return 0;
    }
    op.SetProgress(pieces);
    if (pieces > 0) Tell(op, meter, bytes);
    return sectors;
}

bool VerifyImageOnDisk(DiskHandle& card, const ImageSource& image, Operator& op) {
    const std::uint64_t bytes = image.Size();
    const std::uint32_t pieces = PiecesOf(SectorsOf(bytes));
    op.SetProgressMax(pieces);
    op.SetProgress(0);
    const auto sizeAt = [&](std::uint64_t offset) {
        return static_cast<std::size_t>(std::min<std::uint64_t>(ReadBytes, bytes - offset));
    };
    // The card is read a stretch ahead on a thread of its own, into the other of two buffers, while
    // the image's stretch is read and compared here: the card never waits for the comparison.
    const std::array<AlignedBytes, 2> onCard{AlignedBytes(ReadBytes), AlignedBytes(ReadBytes)};
    const auto readCard = [&](std::uint64_t offset, int which) {
        return std::async(std::launch::async, [&card, &onCard, offset, which, size = sizeAt(offset)] {
            return card.ReadDisk(offset, std::span(onCard[which].get(), size));
        });
    };
    std::vector<std::uint8_t> expected(ReadBytes);
    ProgressMeter meter(bytes);
    std::future<bool> pending = bytes > 0 ? readCard(0, 0) : std::future<bool>();
    for (std::uint64_t offset = 0, which = 0; offset < bytes; offset += ReadBytes, which ^= 1) {
        const std::size_t size = sizeAt(offset);
        const bool imageRead = image.ReadAt(offset, std::span(expected.data(), size));
        const bool cardRead = pending.get();
        if (cardRead && imageRead && offset + size < bytes) pending = readCard(offset + size, int(which ^ 1));
        if (!imageRead) {
            ShowError(op, TextFileReadError);
            return false;
        }
        if (!cardRead) {
            ShowError(op, CardReadFailureMessage(offset));
            return false;
        }
        const std::uint8_t* got = onCard[which].get();
        if (std::memcmp(got, expected.data(), size) != 0) {
            // The reading ahead is done with or waited for before its buffer goes.
            if (pending.valid()) pending.wait();
            const auto [differs, _] = std::mismatch(got, got + size, expected.begin());
            ShowError(op, CardMismatchMessage(offset + static_cast<std::uint64_t>(differs - got)));
            return false;
        }
        op.SetProgress(static_cast<std::uint32_t>((offset + size + PieceBytes - 1) / PieceBytes));
        Tell(op, meter, offset + size);
    }
    op.SetProgress(pieces);
    return true;
}

namespace {

WriteOutcome WriteToCard(DiskAccess& disks, const std::string& devicePath, const ImageSource* image,
                         Operator& op, const WriteOptions& options) {
    // With nothing selected there is no drive number and nothing is touched at all.
    const std::optional<std::uint32_t> number = devicePath.empty() ? std::nullopt : DriveNumberOf(devicePath);
    if (!number) {
        ShowError(op, TextDeviceUnavailable);
        return WriteOutcome::Unavailable;
    }

    // Only the first volume is asked about and dismounted afterwards; every volume is let go of below.
    const std::vector<std::string> volumes = FindCardVolumes(disks, *number);
    // An image kept on the card itself would be gone once the card's volumes are: refused before
    // anything is asked or touched.
    for (const std::string& volume : volumes)
        if (image && disks.VolumeHoldsFile(volume, image->Path())) {
            ShowError(op, TextImageOnCard);
            return WriteOutcome::Failed;
        }
    if (!volumes.empty() && disks.VolumeHasEntries(volumes.front())) {
        const Answer answer = op.ShowMessage(CardHoldsFilesQuestion(*number, volumes.front()), CaptionWarning,
                                             MessageIcon::Warning, MessageButtons::YesNo);
        if (answer != Answer::Yes) return WriteOutcome::Declined;
    }

    auto [card, failure] = disks.OpenDisk(devicePath, DiskMode::ReadWrite);
    if (!card) {
        ShowError(op, TextDeviceUnavailable);
        return failure == OpenFailure::NoRights ? WriteOutcome::NoRights
               : failure == OpenFailure::Busy   ? WriteOutcome::Busy
                                                : WriteOutcome::Unavailable;
    }
    // Every return from here closes the card: the handle is closed when it goes.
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
    if (!disks.UnmountDiskVolumes(*number) || !card->LockDisk()) {
        ShowError(op, TextDeviceUnavailable);
        return WriteOutcome::Busy;
    }

    op.ShowStatus(TextWritingStatus);
    const std::uint32_t written = CopyImageToDisk(*card, image, 0, op);
    // Still held alone: nothing has had the chance to touch the card between the flush and the reading.
    bool verified = written != 0;
    if (verified && options.verify) {
        op.ShowStatus(TextVerifyingStatus);
        verified = VerifyImageOnDisk(*card, *image, op);
    }
    card->RereadDisk();
    card.reset();  // closed before its first volume is let go of
    if (!volumes.empty()) disks.DismountVolume(volumes.front());
    if (verified) op.ShowMessage(TextDone, "", MessageIcon::Information, MessageButtons::Ok);
    op.SetProgress(0);
    op.HideStatus();
    if (verified) return WriteOutcome::Done;
    return written != 0 ? WriteOutcome::NotVerified : WriteOutcome::Failed;
}

}  // namespace

WriteOutcome WriteImageToCard(DiskAccess& disks, const std::string& devicePath, const ImageSource& image,
                              Operator& op, const WriteOptions& options) {
    return WriteToCard(disks, devicePath, &image, op, options);
}

WriteOutcome WriteImageToCard(DiskAccess& disks, const std::string& devicePath, const std::string& imagePath,
                              Operator& op, const WriteOptions& options) {
    const std::optional<ImageSource> image = ImageSource::Open(imagePath);
    return WriteToCard(disks, devicePath, image ? &*image : nullptr, op, options);
}
