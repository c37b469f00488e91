#pragma once
// The raw writer: a card image put onto the chosen card byte for byte from its first sector, past any
// file system on it, with the operator's two warnings before and the card's old file system let go of
// after. Plain C++ over DiskAccess and the Operator seam; the window and the command line only pass
// the selected card's path and show what comes back through the operator.

#include <cstdint>
#include <string>
#include <vector>

#include "common/operator.h"
#include "device/disk_access.h"
#include "device/image_source.h"

// The image is copied in pieces of this size; the progress bar counts pieces.
inline constexpr std::uint32_t PieceBytes = 16384;
inline constexpr std::uint32_t PieceSectors = PieceBytes / 512;
// The progress bar is moved every this many pieces (every 160 KiB).
inline constexpr std::uint32_t ProgressEveryPieces = 10;
// What was written is pushed to the card every this many pieces (4 MiB), so that the bar never runs
// far ahead of the data and the final flush has little left to do.
inline constexpr std::uint32_t WriteBehindPieces = 256;

// The image is read from its file, and the card read back, this many pieces at a time (1 MiB).
inline constexpr std::uint32_t ReadPieces = 64;

// Card sizes outside this range, in whole mebibytes, are warned about before writing.
inline constexpr std::uint32_t SmallestUsualCardMebibytes = 100;
inline constexpr std::uint32_t LargestUsualCardMebibytes = 2048;

// How a write ended. Callers of the window need none of it (every outcome has been told to the
// operator); the command line turns it into its exit status and its hints.
enum class WriteOutcome {
    Done,           // the image is on the card and "Готово" was shown
    Declined,       // the operator answered No or Cancel to a warning; nothing was written
    Unavailable,    // "Устройство недоступно"; nothing was written
    NoRights,       // the same message, because the card may not be opened for writing by this user
    Busy,           // the same message, because a volume of the card is in use and stays
    MayNotUnmount,  // the same message, because this user may not unmount a volume of the card
    Failed,         // a read or write error was shown, or the image could not be read at all
    NotVerified,    // written, but the card did not read back as the image; the box said so
};

// What the operator chose beyond the questions.
struct WriteOptions {
    // After the flush the card is read back and compared with the image; "Готово" only when equal.
    bool verify = true;
};

// The size of a valid image in sectors: the file starts with "TOLM" (whatever follows); 0 otherwise,
// also for a file that cannot be opened, for anything that is not a regular file (a pipe, a device...:
// refused at once, never waited on) and for one of 4 GiB or more, whose size an image cannot hold.
std::uint32_t CheckImageFile(const std::string& path);
std::uint32_t CheckImageFile(const ImageSource& image);

// The names of the volumes that lie on drive N, in the order the backend looks at them (the letters
// C to Z on Windows, the mount points of the mount table on Linux). Empty when there are none.
std::vector<std::string> FindCardVolumes(DiskAccess& disks, std::uint32_t number);

// Copies the image onto the open card, from card sector firstSector, in pieces of PieceBytes, pushing
// the data out every WriteBehindPieces pieces and flushing it at the end. The progress maximum is the
// number of pieces; the position moves every ProgressEveryPieces pieces and reaches the maximum only
// once the data is on the card. Returns the image's size in sectors, or 0 after a failure (its message
// shown) and for an image that is empty or none (one that could not be opened; no message).
std::uint32_t CopyImageToDisk(DiskHandle& card, const ImageSource* image, std::uint32_t firstSector,
                              Operator& op);

// Reads the card back from its first byte over the image's length, past every cache, and compares it
// with the image, the bar counting the pieces read. True when the card holds the image; otherwise the
// box says from which byte it does not, or that it could not be read.
bool VerifyImageOnDisk(DiskHandle& card, const ImageSource& image, Operator& op);

// Writes the image to the card at devicePath (the selected entry of the card list; empty when nothing
// is selected): refuses an image that lies on a volume of the card itself, asks before overwriting a
// card whose first volume holds files, warns about an unusual card size, lets go of the card's volumes
// and takes the card for itself, copies, verifies, and always dismounts the first volume afterwards.
// Everything written and compared comes from the one open image. Every message goes through op.
WriteOutcome WriteImageToCard(DiskAccess& disks, const std::string& devicePath, const ImageSource& image,
                              Operator& op, const WriteOptions& options = {});
// The same for the image at imagePath, opened here; an image that cannot be opened is written as an
// empty one (nothing, and no message).
WriteOutcome WriteImageToCard(DiskAccess& disks, const std::string& devicePath, const std::string& imagePath,
                              Operator& op, const WriteOptions& options = {});

// The same image onto several cards at once: every card's questions are asked first, one card after
// another (through its own operator, ops[i] for devicePaths[i]); then every card the operator agreed
// to is written and verified on a thread of its own, each telling its progress and outcome through its
// operator, which must take calls from that thread. One card's failure stops none of the others.
// Returns each card's outcome, in the order of devicePaths.
std::vector<WriteOutcome> WriteImageToCards(DiskAccess& disks, const std::vector<std::string>& devicePaths,
                                            const ImageSource& image, const std::vector<Operator*>& ops,
                                            const WriteOptions& options = {});

// The texts of the writer's messages.
inline constexpr const char* TextBadImageFile = "Файл неправильный";
inline constexpr const char* TextDeviceUnavailable = "Устройство недоступно";
inline constexpr const char* TextFileReadError = "Ошибка чтения файла";
inline constexpr const char* TextDeviceWriteError = "Ошибка записи в устройство";
inline constexpr const char* TextDone = "Готово";
inline constexpr const char* TextWritingStatus = "Заливка голосов...";
inline constexpr const char* TextVerifyingStatus = "Проверка...";
inline constexpr const char* TextImageOnCard =
    "Файл образа находится на выбранной карте и пропадет вместе с ее файлами. "
    "Скопируйте его на другой диск и повторите";

// The second lines of "Устройство недоступно": why the card cannot be written, where that is known.
inline constexpr const char* TextBusyLine =
    "Карта занята: закройте программы, открывшие файлы на карте, и повторите.";
inline constexpr const char* TextMayNotUnmountLine =
    "Нет прав отключить файловую систему карты: отключите ее том в файловом менеджере и повторите.";
// "Устройство недоступно", with a second line that says why: the cause the disk layer gave (what would
// give this user the rights, when it knows), else the program's own line for Busy and MayNotUnmount.
std::string DeviceUnavailableMessage(WriteOutcome outcome, const std::string& cause = {});

// "Устройство N содержит файлы на диске L:\n Продолжить?"
std::string CardHoldsFilesQuestion(std::uint32_t number, const std::string& volume);
// "Нестандартный объем памяти: M Мб"
std::string UnusualCardSizeWarning(std::uint32_t mebibytes);
// The card read back otherwise than the image from byte offset on (or could not be read from there).
std::string CardMismatchMessage(std::uint64_t offset);
std::string CardReadFailureMessage(std::uint64_t offset);
