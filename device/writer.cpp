#include "device/writer.h"

#include "device/progress_meter.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace {

// An image larger than this cannot be described by the 32-bit sizes of the image format.
constexpr std::uint64_t LargestImageBytes = 0xFFFFFFFFull;

constexpr std::size_t ReadBytes = std::size_t{ReadPieces} * PieceBytes;

// The reading back asks the card for four of those at a time: between two requests the card sits
// idle, and with larger ones it sits idle less often (about a tenth faster on a disk of this machine).
constexpr std::size_t CardReadBytes = 4 * ReadBytes;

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

// A 64-bit digest of a stretch, fast enough to keep up with any card: eight lanes, each word of a
// lane mixed in by one multiply and a rotation, folded together with the length at the end. Any
// change of the bytes changes it except by a chance of one in 2^64; the reading back compares the
// digests of the stretches written with those read, and the bytes themselves only where they differ.
std::uint64_t Digest(const std::uint8_t* p, std::size_t n) {
    constexpr std::uint64_t Prime = 0x9E3779B97F4A7C15ull;
    constexpr std::size_t Lanes = 8;
    const auto mix = [](std::uint64_t lane, std::uint64_t word) {
        lane = (lane ^ word) * Prime;
        return (lane << 31) | (lane >> 33);
    };
    std::array<std::uint64_t, Lanes> lane{1, 2, 3, 4, 5, 6, 7, 8};
    std::size_t i = 0;
    for (; i + 8 * Lanes <= n; i += 8 * Lanes) {
        std::array<std::uint64_t, Lanes> words;
        std::memcpy(words.data(), p + i, sizeof words);
        for (std::size_t k = 0; k < Lanes; ++k) lane[k] = mix(lane[k], words[k]);
    }
    std::uint64_t h = n;
    for (; i < n; ++i) h = mix(h, p[i]);
    for (const std::uint64_t l : lane) h = mix(h, l);
    h ^= h >> 29;
    return h * Prime;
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

WriteOutcome OutcomeOf(OpenFailure failure) {
    return failure == OpenFailure::NoRights ? WriteOutcome::NoRights
           : failure == OpenFailure::Busy   ? WriteOutcome::Busy
                                            : WriteOutcome::Unavailable;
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

namespace {

// Reads the card from byte 0 over a length, a stretch of CardReadBytes at a time, on a thread of its own
// that keeps up to RingSize - 1 stretches ahead of the one being judged. Next gives the next stretch,
// or as much of it as the card gave: where the card refuses a stretch, it is read again a ReadBytes at
// a time up to the first one refused, and nothing further is read. Done gives its buffer back.
class CardReader {
  public:
    static constexpr std::size_t RingSize = 3;

    CardReader(DiskHandle& card, std::uint64_t bytes)
        : card_(card),
          bytes_(bytes),
          ring_{AlignedBytes(CardReadBytes), AlignedBytes(CardReadBytes), AlignedBytes(CardReadBytes)},
          thread_([this] { Run(); }) {}
    ~CardReader() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    CardReader(const CardReader&) = delete;
    CardReader& operator=(const CardReader&) = delete;

    std::span<const std::uint8_t> Next() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return read_ > judged_ || failed_; });
        const std::uint8_t* stretch = ring_[judged_ % RingSize].get();
        if (read_ > judged_) return {stretch, SizeOf(judged_)};
        return {stretch, readBeforeFailure_};
    }
    void Done() {
        {
            const std::lock_guard lock(mutex_);
            ++judged_;
        }
        changed_.notify_all();
    }

  private:
    void Run() {
        for (std::uint64_t k = 0; k * CardReadBytes < bytes_; ++k) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || k < judged_ + RingSize; });
                if (stop_) return;
            }
            std::uint8_t* stretch = ring_[k % RingSize].get();
            const std::size_t size = SizeOf(k);
            const bool ok = card_.ReadDisk(k * CardReadBytes, std::span(stretch, size));
            std::size_t readable = 0;
            if (!ok)
                for (; readable < size; readable += ReadBytes) {
                    const std::size_t part = std::min(ReadBytes, size - readable);
                    if (!card_.ReadDisk(k * CardReadBytes + readable, std::span(stretch + readable, part)))
                        break;
                }
            {
                const std::lock_guard lock(mutex_);
                if (ok)
                    ++read_;
                else
                    failed_ = true;
                readBeforeFailure_ = readable;
            }
            changed_.notify_all();
            if (!ok) return;
        }
    }

    std::size_t SizeOf(std::uint64_t k) const {
        return static_cast<std::size_t>(std::min<std::uint64_t>(CardReadBytes, bytes_ - k * CardReadBytes));
    }

    DiskHandle& card_;
    const std::uint64_t bytes_;
    const std::array<AlignedBytes, RingSize> ring_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t read_ = 0, judged_ = 0;  // stretches read, and judged and given back
    bool failed_ = false, stop_ = false;
    std::size_t readBeforeFailure_ = 0;  // of the stretch the card refused, what it gave in ReadBytes
    std::thread thread_;                 // last: started once everything it uses is there
};

// The copy, noting the digest of every stretch of ReadBytes it writes when digests is given.
std::uint32_t CopyImage(DiskHandle& card, const ImageSource* image, std::uint32_t firstSector, Operator& op,
                        std::vector<std::uint64_t>* digests) {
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
    // Page-aligned, as the cache's pages are: the system copies between those much faster than
    // into memory that starts elsewhere in a page.
    const AlignedBytes buffer(ReadBytes);
    std::vector<std::span<const std::uint8_t>> run;
    ProgressMeter meter(bytes);
    if (pieces > 0) Tell(op, meter, 0);  // the progress is told in words from its start
    for (std::uint32_t first = 0; first < pieces; first += ReadPieces) {
        const std::uint64_t offset = std::uint64_t{first} * PieceBytes;
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(ReadBytes, bytes - offset));
        // A file that shrank under us is a read failure too: the card must not get less than the image.
        if (!image->ReadAt(offset, std::span(buffer.get(), wanted))) {
            ShowError(op, TextFileReadError);
            return 0;
        }
        if (digests) digests->push_back(Digest(buffer.get(), wanted));
        run.clear();
        for (std::size_t at = 0; at < wanted; at += PieceBytes)
            run.emplace_back(buffer.get() + at, std::min<std::size_t>(PieceBytes, wanted - at));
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

// The reading back; with the digests of the copy, the image is read again only where the card
// differs, to name the byte.
bool Verify(DiskHandle& card, const ImageSource& image, Operator& op,
            const std::vector<std::uint64_t>* digests) {
    const std::uint64_t bytes = image.Size();
    const std::uint32_t pieces = PiecesOf(SectorsOf(bytes));
    op.SetProgressMax(pieces);
    ProgressMeter meter(bytes);
    Tell(op, meter, 0);  // the progress is told in words from its start
    op.SetProgress(0);
    const auto sizeAt = [&](std::uint64_t offset) {
        return static_cast<std::size_t>(std::min<std::uint64_t>(ReadBytes, bytes - offset));
    };
    // The card is read ahead on a thread of its own, into a ring of buffers, while the stretches
    // before are judged here: the card never waits for the comparison, nor the comparison long for
    // the card. Only that thread reads the card.
    CardReader reader(card, bytes);
    std::vector<std::uint8_t> expected(ReadBytes);
    std::span<const std::uint8_t> fromCard;  // what the card gave of the stretch being judged
    for (std::uint64_t offset = 0; offset < bytes; offset += ReadBytes) {
        const std::size_t size = sizeAt(offset);
        const std::size_t stretch = static_cast<std::size_t>(offset / ReadBytes);
        const std::size_t within = offset % CardReadBytes;
        if (within == 0) {
            if (offset != 0) reader.Done();
            fromCard = reader.Next();
        }
        if (within + size > fromCard.size()) {
            ShowError(op, CardReadFailureMessage(offset));
            return false;
        }
        const std::uint8_t* got = fromCard.data() + within;
        // By digest where the copy left one; otherwise, and to name the byte, against the image.
        const auto readImage = [&] { return image.ReadAt(offset, std::span(expected.data(), size)); };
        const bool byDigest = digests && stretch < digests->size();
        bool same = byDigest && Digest(got, size) == (*digests)[stretch];
        if (!same) {
            if (!readImage()) {
                ShowError(op, TextFileReadError);
                return false;
            }
            same = !byDigest && std::memcmp(got, expected.data(), size) == 0;
        }
        if (!same) {
            // Where the image reads as the card does although their digests differ, the image
            // changed since it was written and the card no longer holds what was written from it.
            const auto [differs, _] = std::mismatch(got, got + size, expected.begin());
            const std::uint64_t at = differs == got + size ? 0 : static_cast<std::uint64_t>(differs - got);
            ShowError(op, CardMismatchMessage(offset + at));
            return false;
        }
        op.SetProgress(static_cast<std::uint32_t>((offset + size + PieceBytes - 1) / PieceBytes));
        Tell(op, meter, offset + size);
    }
    op.SetProgress(pieces);
    return true;
}

}  // namespace

std::string DeviceUnavailableMessage(WriteOutcome outcome, const std::string& cause) {
    const char* why = outcome == WriteOutcome::Busy            ? TextBusyLine
                      : outcome == WriteOutcome::MayNotUnmount ? TextMayNotUnmountLine
                                                               : "";
    const std::string line = cause.empty() ? why : cause;
    return line.empty() ? std::string(TextDeviceUnavailable) : TextDeviceUnavailable + ("\n" + line);
}

std::uint32_t CopyImageToDisk(DiskHandle& card, const ImageSource* image, std::uint32_t firstSector,
                              Operator& op) {
    return CopyImage(card, image, firstSector, op, nullptr);
}

bool VerifyImageOnDisk(DiskHandle& card, const ImageSource& image, Operator& op) {
    return Verify(card, image, op, nullptr);
}

namespace {

// A card whose questions are answered: open for writing, to be written.
struct AnsweredCard {
    std::uint32_t number = 0;
    std::vector<std::string> volumes;  // the first is dismounted after the write
    DiskHandlePtr card;
};

// What the questions came to: the card to write, or how the command ended (its message shown).
struct Answered {
    WriteOutcome outcome = WriteOutcome::Failed;
    std::optional<AnsweredCard> card;
};

Answered Ended(WriteOutcome outcome) {
    return {outcome, std::nullopt};
}

// Everything before the writing: the card found, the image judged against its volumes, the two
// warnings asked, the card opened. Nothing of the card is touched here.
Answered AskAboutCard(DiskAccess& disks, const std::string& devicePath, const ImageSource* image,
                      Operator& op) {
    // With nothing selected there is no drive number and nothing is touched at all.
    const std::optional<std::uint32_t> number = devicePath.empty() ? std::nullopt : DriveNumberOf(devicePath);
    if (!number) {
        ShowError(op, TextDeviceUnavailable);
        return Ended(WriteOutcome::Unavailable);
    }

    // Only the first volume is asked about and dismounted afterwards; every volume is let go of below.
    std::vector<std::string> volumes = FindCardVolumes(disks, *number);
    // An image kept on the card itself would be gone once the card's volumes are: refused before
    // anything is asked or touched.
    for (const std::string& volume : volumes)
        if (image && disks.VolumeHoldsFile(volume, image->Path())) {
            ShowError(op, TextImageOnCard);
            return Ended(WriteOutcome::Failed);
        }
    // The card is opened before anything is asked about it: the operator is never asked whether to
    // overwrite a card that cannot be written.
    auto [card, failure, line] = disks.OpenDisk(devicePath, DiskMode::ReadWrite);
    if (!card) {
        const WriteOutcome outcome = OutcomeOf(failure);
        ShowError(op, DeviceUnavailableMessage(outcome, line));
        return Ended(outcome);
    }
    // Every return from here closes the card: the handle is closed when it goes.
    if (!volumes.empty() && disks.VolumeHasEntries(volumes.front())) {
        const Answer answer = op.ShowMessage(CardHoldsFilesQuestion(*number, volumes.front()), CaptionWarning,
                                             MessageIcon::Warning, MessageButtons::YesNo);
        if (answer != Answer::Yes) return Ended(WriteOutcome::Declined);
    }
    const std::optional<DiskGeometry> geometry = card->GetGeometry();
    if (!geometry) {
        ShowError(op, TextDeviceUnavailable);
        return Ended(WriteOutcome::Unavailable);
    }
    const std::uint32_t mebibytes = MebibytesOf(*geometry);
    if (mebibytes < SmallestUsualCardMebibytes || mebibytes > LargestUsualCardMebibytes) {
        const Answer answer = op.ShowMessage(UnusualCardSizeWarning(mebibytes), CaptionWarning,
                                             MessageIcon::Warning, MessageButtons::OkCancel);
        if (answer == Answer::Cancel) return Ended(WriteOutcome::Declined);
    }
    return {WriteOutcome::Done, AnsweredCard{*number, std::move(volumes), std::move(card)}};
}

// The writing of an answered card: its volumes let go of, the copy, the reading back, the dismount.
// What goes through disks is done under disksLock, when one is given (cards written side by side);
// the card's own handle is this call's alone.
WriteOutcome WriteAnsweredCard(DiskAccess& disks, AnsweredCard answered, const ImageSource* image,
                               Operator& op, const WriteOptions& options, std::mutex* disksLock) {
    const auto locked = [&](auto work) {
        std::unique_lock<std::mutex> lock;
        if (disksLock) lock = std::unique_lock(*disksLock);
        return work();
    };
    DiskHandlePtr& card = answered.card;
    // Writing under a mounted file system would let the system write its cached metadata over the
    // image afterwards; so every volume goes first, and the card is held alone while it is written.
    const UnmountResult unmounted = locked([&] { return disks.UnmountDiskVolumes(answered.number); });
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
    std::vector<std::uint64_t> digests;
    const std::uint32_t written = CopyImage(*card, image, 0, op, options.verify ? &digests : nullptr);
    // Still held alone: nothing has had the chance to touch the card between the flush and the reading.
    bool verified = written != 0;
    if (verified && options.verify) {
        op.ShowStatus(TextVerifyingStatus);
        verified = Verify(*card, *image, op, &digests);
    }
    card->RereadDisk();
    card.reset();  // closed before its first volume is let go of
    if (!answered.volumes.empty())
        locked([&] {
            disks.DismountVolume(answered.number, answered.volumes.front());
            return true;
        });
    if (verified) op.ShowMessage(TextDone, "", MessageIcon::Information, MessageButtons::Ok);
    op.SetProgress(0);
    op.HideStatus();
    if (verified) return WriteOutcome::Done;
    return written != 0 ? WriteOutcome::NotVerified : WriteOutcome::Failed;
}

WriteOutcome WriteToCard(DiskAccess& disks, const std::string& devicePath, const ImageSource* image,
                         Operator& op, const WriteOptions& options) {
    Answered answered = AskAboutCard(disks, devicePath, image, op);
    if (!answered.card) return answered.outcome;
    return WriteAnsweredCard(disks, std::move(*answered.card), image, op, options, nullptr);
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

std::vector<WriteOutcome> WriteImageToCards(DiskAccess& disks, const std::vector<std::string>& devicePaths,
                                            const ImageSource& image, const std::vector<Operator*>& ops,
                                            const WriteOptions& options) {
    // Every card's questions first, one card after another, while the operator is there to answer.
    std::vector<WriteOutcome> outcomes(devicePaths.size(), WriteOutcome::Failed);
    std::vector<std::optional<AnsweredCard>> cards(devicePaths.size());
    for (std::size_t i = 0; i < devicePaths.size(); ++i) {
        Answered answered = AskAboutCard(disks, devicePaths[i], &image, *ops[i]);
        outcomes[i] = answered.outcome;
        cards[i] = std::move(answered.card);
    }
    // Then every answered card on a thread of its own; one that fails stops none of the others.
    std::mutex disksLock;
    std::vector<std::thread> writers;
    for (std::size_t i = 0; i < devicePaths.size(); ++i)
        if (cards[i])
            writers.emplace_back([&, i] {
                outcomes[i] =
                    WriteAnsweredCard(disks, std::move(*cards[i]), &image, *ops[i], options, &disksLock);
            });
    for (std::thread& writer : writers) writer.join();
    return outcomes;
}
