/*
 * Turns a snapshot of the voice table into a card image, written through a temporary file that
 * replaces the target only at the end. BuildImage checks the limits and the target, fills the area
 * below the voice data with 0xFF, appends the sound records one after another and only then seeks
 * back to write the directory, pictures, layout blocks and labels. Records go to the current file
 * position while their sector number is carried separately, so both must advance together and no
 * seek may come before the last record. A returned sector of 0 means failure; BuildExit cleans up
 * on the way out.
 */
#include "image/builder.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>

#include "common/operator.h"
#include "display/rasteriser.h"
#include "resources/sounds.h"
#include "voices/input_file.h"
#include "voices/sound_file.h"
#include "voices/voice_table.h"

namespace {

constexpr const char* OutOfMemoryText = "Недостаточно оперативной памяти";
constexpr const char* CreateFailedText = "Ошибка создания файла образа";
constexpr const char* WriteFailedText = "Ошибка записи файла образа";
constexpr const char* TooManyVoicesText = "Превышено допустимое количество голосов";
constexpr const char* StatusText = "Обработка файлов...";

// One glyph or picture record at a time; wide enough for the largest, the three-sector logo.
constexpr std::size_t PictureBufferBytes = 5 * SectorSize;

void ShowError(Operator& op, const QString& text) {
    op.ShowMessage(text.toStdString(), CaptionError, MessageIcon::None, MessageButtons::Ok);
}

// Reads up to size bytes, as many as the source still has. -1 on a read error.
qint64 ReadUpTo(QIODevice& source, std::uint8_t* data, std::size_t size) {
    qint64 total = 0;
    // One read may return less than was asked before the source ends, so only a read of 0 bytes is
    // taken as the end. A result below size therefore means an exhausted source, which CopySound
    // relies on; an error discards the count so far.
    while (std::size_t(total) < size) {
        const qint64 got = source.read(reinterpret_cast<char*>(data) + total, qint64(size) - total);
        if (got < 0) return -1;
        if (got == 0) break;
        total += got;
    }
    return total;
}

// The record of one sound: its head, DataLength bytes from byte 512 of the source (0xFF where the
// source ends early) and zero up to the sector's end, streamed through the image's block.
std::uint32_t CopySound(std::uint32_t firstSector, QIODevice& source, const QString& name,
                        std::span<std::uint8_t, DirectoryRecordBytes> entry, ImageFile& image) {
    auto readFailed = [&] {
        ShowError(image.Person(), QStringLiteral("Ошибка чтения файла ") + name);
        return 0u;
    };
    // Zeroed first, so a source shorter than its header is parsed with zeros for the missing bytes
    // instead of failing.
    std::array<std::uint8_t, SoundHeaderSize> headerBytes{};
    if (ReadUpTo(source, headerBytes.data(), headerBytes.size()) < 0) return readFailed();
    const SoundFileHeader header = ParseSoundFileHeader(headerBytes);
    WriteVoiceEntry(entry, firstSector, header.sampleCount, header.coding);

    std::uint8_t* block = image.Block();
    WriteVoiceDataHead(std::span<std::uint8_t, VoiceDataHeadBytes>(block, VoiceDataHeadBytes),
                       header.sampleCount, header.coding);
    std::size_t used = VoiceDataHeadBytes;
    std::uint64_t remaining = header.dataLength;
    // Head, data and fill make whole sectors: 1000 data bytes and the 4-byte head give 1004, which
    // is 492 past a 512-byte boundary, so 20 zeros follow. The outer remainder turns a full 512
    // into 0 when the data already ends on a boundary, as with 508 bytes.
    const std::size_t zeroFill =
        (SectorSize - (VoiceDataHeadBytes + header.dataLength) % SectorSize) % SectorSize;
    bool exhausted = false;
    // The head takes 4 bytes of the first block only, leaving room there for 1048572 data bytes
    // and in later blocks for 1048576. The body runs at least once: a sound with no data still
    // writes one sector, its head and 508 zeros.
    for (;;) {
        const std::size_t chunk =
            std::size_t(std::min<std::uint64_t>(remaining, ImageFile::CopyBlockBytes - used));
        qint64 got = 0;
        if (!exhausted) {
            got = ReadUpTo(source, block + used, chunk);
            if (got < 0) return readFailed();
            // After a short read the source isn't asked again and the remaining chunks are all
            // 0xFF, so the record keeps the length its header declares.
            exhausted = std::size_t(got) < chunk;
        }
        std::fill(block + used + got, block + used + chunk, UnclaimedByte);
        used += chunk;
        remaining -= chunk;
        if (remaining == 0) {
            std::fill_n(block + used, zeroFill, 0);
            used += zeroFill;
        }
        if (!image.Write(block, used)) return 0;
        if (remaining == 0) break;
        used = 0;
    }
    // Must equal the sectors really written: the next record is appended at the file position, but
    // its directory entry takes this number.
    return firstSector + VoiceRecordSectors(header.dataLength);
}

// Record 0 is the header and voices start at 1. The span points into the vector, which must not be
// resized while it is in use; k is not checked here, BuildImage bounds the highest index
// beforehand.
std::span<std::uint8_t, DirectoryRecordBytes> Record(std::vector<std::uint8_t>& directory, std::uint32_t k) {
    return std::span<std::uint8_t, DirectoryRecordBytes>(directory.data() + k * DirectoryRecordBytes,
                                                         DirectoryRecordBytes);
}

void RenderPictureSlot(DeviceModel model, const PictureSlot& slot, std::span<std::uint8_t> buffer,
                       SideViews* views) {
    const bool six = model == DeviceModel::Model6;
    if (slot.resource) {
        const QString name = QString::fromLatin1(slot.resource);
        six ? RenderPicture6(buffer, name, views) : RenderPicture56(buffer, name);
    } else if (six) {
        RenderGlyph6(buffer, QChar(slot.code), slot.width, slot.height, slot.turned, slot.pointSize, views);
    } else {
        RenderGlyph56(buffer, QChar(slot.code), slot.width, slot.height, slot.turned, slot.pointSize, views);
    }
}

// Every label of the image, rendered once into memory before anything is written.
void RenderLabels(DeviceModel model, const std::vector<QString>& fileNames, std::vector<std::uint8_t>& labels,
                  SideViews* views) {
    // labels must already hold EntryTotal slots. A Model6 slot is 1024 bytes, so the third voice
    // (k = 2) starts at byte 2048; Model5M has slots of 0 bytes and nothing to render.
    const std::size_t slotBytes = LabelSlotSectors(model) * SectorSize;
    if (slotBytes == 0) return;
    auto slot = [&](std::size_t k) {
        return std::span<std::uint8_t>(labels).subspan(k * slotBytes, slotBytes);
    };
    for (std::size_t k = 0; k < fileNames.size(); ++k) {
        const int number = int(k + 1);
        const QString name = MakeDisplayName(fileNames[k]);
        if (model == DeviceModel::Model6) {
            RenderLabel6(slot(k).first(SectorSize), number, name, false);
            RenderLabel6(slot(k).subspan(SectorSize), number, name, true);
        } else {
            RenderLabel56(slot(k), number, name, false, views);
        }
    }
    if (model != DeviceModel::Model6) return;
    // The fixed labels take the slots right after the voices, so there must be no more of them
    // than FunctionEntryCount, by which EntryTotal enlarged the buffer. Both sectors of a slot get
    // the same picture.
    for (std::size_t j = 0; j < FixedLabelNames.size(); ++j) {
        const QString name = QString::fromLatin1(FixedLabelNames[j]);
        RenderPicture6(slot(fileNames.size() + j).first(SectorSize), name);
        RenderPicture6(slot(fileNames.size() + j).subspan(SectorSize), name);
    }
}

// Why the image may not go to fileName, or the empty text: only a regular file is replaced (never a
// device node, a pipe, a socket or a folder), and never one of the voices the image is made of.
QString OutputRefusal(const QString& fileName, const std::vector<QString>& voicePaths) {
    namespace fs = std::filesystem;
    const fs::path output = NativePath(fileName);
    std::error_code error;
    const fs::file_status status = fs::status(output, error);  // through any links
    if (!fs::exists(status)) return {};
    static const std::pair<fs::file_type, const char*> kinds[] = {
        {fs::file_type::block, "устройство"}, {fs::file_type::character, "устройство"},
        {fs::file_type::fifo, "канал"},       {fs::file_type::socket, "сокет"},
        {fs::file_type::directory, "папка"},
    };
    if (!fs::is_regular_file(status)) {
        const char* kind = "не обычный файл";
        for (const auto& [type, name] : kinds)
            if (status.type() == type) kind = name;
        return fileName + QStringLiteral(" — ") + QString::fromUtf8(kind) + QStringLiteral(", а не файл");
    }
    // Compares the files themselves, not their names, so a voice reached through a link or another
    // spelling of its path is recognised. A voice that is gone compares as false, and
    // CopyVoiceFile reports it later.
    for (const QString& voice : voicePaths)
        if (fs::equivalent(output, NativePath(voice), error))
            return fileName + QStringLiteral(" — это файл голоса ") + voice;
    return {};
}

// Whatever way the build leaves after the image file was created, the image is either complete in its
// place or its temporary file is gone, the status caption is hidden and the window gets its table back.
struct BuildExit {
    ImageFile& image;
    Operator& op;
    const BuildHooks& hooks;
    bool complete = false;
    bool statusShown = false;
    bool walking = false;

    // Runs on exceptions too, such as the one for a missing built-in sound. walkEnded is called
    // from a destructor, so it must not throw.
    ~BuildExit() {
        if (!complete) image.Discard();
        if (statusShown) op.HideStatus();
        if (walking && hooks.walkEnded) hooks.walkEnded();
    }
};

}  // namespace

ImageFile::ImageFile(const QString& fileName, Operator& op)
    : file_(fileName), op_(op), block_(CopyBlockBytes + SectorSize) {}

bool ImageFile::Create() {
    return file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
}

bool ImageFile::Write(const std::uint8_t* data, std::size_t size) {
    if (failed_) return false;
    // A short write counts as a failure as well. failed_ stays set, so the message appears once
    // and later calls return false silently.
    if (file_.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size)) {
        failed_ = true;
        ShowError(op_, QString::fromUtf8(WriteFailedText));
    }
    return !failed_;
}

bool ImageFile::WriteAt(std::uint32_t sector, const std::uint8_t* data, std::size_t size) {
    if (failed_) return false;
    // The offset is computed in 64 bits, since a 32-bit product would wrap at 4 GiB. The position
    // stays behind the bytes written here, so a plain Write afterwards would not continue the
    // voice area.
    if (!file_.seek(qint64(sector) * SectorSize)) {
        failed_ = true;
        ShowError(op_, QString::fromUtf8(WriteFailedText));
        return false;
    }
    return Write(data, size);
}

bool ImageFile::Commit() {
    if (failed_) return false;
    if (!file_.commit()) {
        failed_ = true;
        ShowError(op_, QString::fromUtf8(WriteFailedText));
    }
    return !failed_;
}

void ImageFile::Discard() {
    // Bars a later commit from replacing the target; the temporary file itself goes when file_ is
    // destroyed.
    file_.cancelWriting();
}

std::uint32_t CopyVoiceFile(std::uint32_t firstSector, const QString& path,
                            std::span<std::uint8_t, DirectoryRecordBytes> entry, ImageFile& image) {
    // The file was there when it was added; it may have been moved, deleted or replaced since.
    QFile source;
    // Statuses other than Opened show their message and return 0 before the entry or the image is
    // touched.
    switch (OpenInputFile(source, path, nullptr, QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        case RegularFileStatus::Opened:
            break;
        case RegularFileStatus::Missing:
            ShowError(image.Person(), QStringLiteral("Файл ") + path + QStringLiteral(" не найден"));
            return 0;
        case RegularFileStatus::NotRegular:
            ShowError(image.Person(), QStringLiteral("Файл ") + path + QStringLiteral(" - неверный формат"));
            return 0;
        case RegularFileStatus::Folder:
        case RegularFileStatus::Failed:
            ShowError(image.Person(), QStringLiteral("Не удалось открыть файл ") + path);
            return 0;
    }
    return CopySound(firstSector, source, path, entry, image);
}

std::uint32_t CopyResourceSound(std::uint32_t firstSector, const char* name,
                                std::span<std::uint8_t, DirectoryRecordBytes> entry, ImageFile& image) {
    QFile source(SoundResourcePath(QString::fromLatin1(name)));
    // BuildImage does not catch this, so it reaches the caller after BuildExit has discarded the
    // image.
    if (!SoundResourcesPresent() || !source.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("Ресурс ") + name + " не найден");
    return CopySound(firstSector, source, QString::fromLatin1(name), entry, image);
}

bool BuildImage(const VoiceTable& table, DeviceModel model, const QString& fileName, Operator& op,
                const BuildHooks& hooks) {
    // The rows as they are now: the walk lets events in, and the table must not move under it.
    std::vector<QString> fileNames, paths;
    for (int r = 1; r <= table.VoiceRowCount(); ++r) {
        fileNames.push_back(table.Cell(r, ColFileName));
        paths.push_back(table.Cell(r, ColPath));
    }
    const auto voiceCount = std::uint32_t(paths.size());
    const std::uint32_t entryTotal = EntryTotal(model, voiceCount);
    const std::uint32_t firstDataSector = FirstDataSector(model, voiceCount);
    // The commands check the model's voice limit first; this only keeps the directory in its buffer.
    const std::uint32_t lastEntry =
        entryTotal + (model == DeviceModel::Model6 ? BuiltInSoundNames.size() : 0);
    // lastEntry is an index and record 0 is the header, so the highest index allowed is the
    // capacity minus one.
    if (lastEntry >= DirectoryRecordAreaBytes / DirectoryRecordBytes) {
        ShowError(op, QString::fromUtf8(TooManyVoicesText));
        return false;
    }

    std::vector<std::uint8_t> directory, labels, pictures;
    std::optional<ImageFile> image;
    // The large buffers, the image's block among them, are obtained before the target is touched,
    // so running out of memory here leaves nothing to undo. image is declared before exit and so
    // outlives it, as the destructor of exit still uses it.
    try {
        directory.resize(DirectoryBytes);
        labels.resize(std::size_t(LabelSlotSectors(model)) * entryTotal * SectorSize);
        pictures.resize(PictureBufferBytes);
        image.emplace(fileName, op);
    } catch (const std::bad_alloc&) {
        ShowError(op, QString::fromUtf8(OutOfMemoryText));
        return false;
    }
    if (const QString refusal = OutputRefusal(fileName, paths); !refusal.isEmpty()) {
        ShowError(op, QString::fromUtf8(CreateFailedText) + QStringLiteral(": ") + refusal);
        return false;
    }
    if (!image->Create()) {
        ShowError(op, QString::fromUtf8(CreateFailedText));
        return false;
    }
    BuildExit exit{*image, op, hooks};

    RenderLabels(model, fileNames, labels, hooks.views);

    op.ShowStatus(StatusText);
    exit.statusShown = true;

    // Everything below the voice data is 0xFF until an area claims it.
    for (std::uint32_t sector = 0; sector < firstDataSector;) {
        // A run is at most one block: with 512-byte sectors, 3000 sectors go out as 2048 and then
        // 952. Afterwards the file position is at firstDataSector, where the first sound record
        // must begin.
        const std::uint32_t run =
            std::min<std::uint32_t>(firstDataSector - sector, ImageFile::CopyBlockBytes / SectorSize);
        std::fill_n(image->Block(), run * SectorSize, UnclaimedByte);
        if (!image->Write(image->Block(), run * SectorSize)) return false;
        sector += run;
    }
    std::uint32_t cursor = firstDataSector;
    WriteDirectoryHeader(Record(directory, 0), voiceCount, entryTotal);

    // Set before the hook is called, so walkEnded follows even if walkStarted throws.
    exit.walking = true;
    if (hooks.walkStarted) hooks.walkStarted();
    for (std::uint32_t r = 1; r <= voiceCount; ++r) {
        if (hooks.voiceReached && !hooks.voiceReached(int(r), int(voiceCount))) return false;
        cursor = CopyVoiceFile(cursor, paths[r - 1], Record(directory, r), *image);
        if (cursor == 0) return false;
    }

    if (model == DeviceModel::Model6) {
        for (std::uint32_t i = 1; i <= FunctionEntryCount; ++i)
            WriteFunctionEntry(Record(directory, voiceCount + i), i);
        // Built-in sounds take the records from entryTotal + 1 on, so the totals in the directory
        // header do not count them.
        std::uint32_t entry = entryTotal;
        for (const char* sound : BuiltInSoundNames) {
            cursor = CopyResourceSound(cursor, sound, Record(directory, ++entry), *image);
            if (cursor == 0) return false;
        }
    }
    const std::size_t directoryUsed = std::size_t(lastEntry + 1) * DirectoryRecordBytes;
    // Unused records become zero, and what follows the record area 0xFF. The directory is written
    // only now because each sound's entry needs the sector where that sound was placed.
    std::fill(directory.begin() + std::ptrdiff_t(directoryUsed), directory.begin() + DirectoryRecordAreaBytes,
              0);
    std::fill(directory.begin() + DirectoryRecordAreaBytes, directory.end(), UnclaimedByte);
    if (!image->WriteAt(0, directory.data(), directory.size())) return false;

    // The screen: every picture rendered into the one buffer just before it is written; the buffer
    // is never cleared in between, each record overwrites only its own extent.
    for (const PictureSlot& slot : PictureSlotsOf(model)) {
        // Slot order is part of the result: sectors a picture leaves unpainted carry what an
        // earlier one put there.
        RenderPictureSlot(model, slot, pictures, hooks.views);
        if (!image->WriteAt(slot.sector, pictures.data(), slot.sectors * SectorSize)) return false;
    }
    const BlockRange blocks = LayoutBlocksOf(model);
    for (std::uint32_t k = 0; k < blocks.count; ++k) {
        // The models share one table, but their blocks land at the same place in the image: block
        // 14, the first for Model56, goes to LayoutAreaSector itself.
        const ScreenLayoutBlock& block = ScreenLayoutBlocks()[blocks.first + k];
        if (!image->WriteAt(LayoutAreaSector + k, block.data(), block.size())) return false;
    }
    if (!labels.empty() && !image->WriteAt(LabelAreaSector, labels.data(), labels.size())) return false;

    exit.complete = image->Commit();
    return exit.complete;
}
