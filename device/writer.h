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

// The image is copied in pieces of this size; the progress bar counts pieces.
inline constexpr std::uint32_t PieceBytes = 16384;
inline constexpr std::uint32_t PieceSectors = PieceBytes / 512;
// The progress bar is moved every this many pieces (every 160 KiB).
inline constexpr std::uint32_t ProgressEveryPieces = 10;
// What was written is pushed to the card every this many pieces (4 MiB), so that the bar never runs
// far ahead of the data and the final flush has little left to do.
inline constexpr std::uint32_t WriteBehindPieces = 256;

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
};

// The size of a valid image in sectors: the file starts with "TOLM" (whatever follows); 0 otherwise,
// also for a file that cannot be opened and for one of 4 GiB or more, whose size an image cannot hold.
std::uint32_t CheckImageFile(const std::string& path);

// The names of the volumes that lie on drive N, in the order the backend looks at them (the letters
// C to Z on Windows, the mount points of the mount table on Linux). Empty when there are none.
std::vector<std::string> FindCardVolumes(DiskAccess& disks, std::uint32_t number);

// Copies the image at imagePath onto the open card, from card sector firstSector, in pieces of
// PieceBytes, pushing the data out every WriteBehindPieces pieces and flushing it at the end. The progress
// maximum is the number of pieces; the position moves every ProgressEveryPieces pieces and reaches the
// maximum only once the data is on the card. Returns the image's size in sectors, or 0 after a failure (its
// message shown) and for an image that is empty or cannot be opened (no message).
std::uint32_t CopyImageToDisk(DiskHandle& card, const std::string& imagePath, std::uint32_t firstSector,
                              Operator& op);

// Writes the image at imagePath to the card at devicePath (the selected entry of the card list; empty
// when nothing is selected): asks before overwriting a card whose first volume holds files, warns
// about an unusual card size, lets go of the card's volumes and takes the card for itself, copies,
// and always dismounts the first volume afterwards. Every message goes through op.
WriteOutcome WriteImageToCard(DiskAccess& disks, const std::string& devicePath, const std::string& imagePath,
                              Operator& op);

// The texts of the writer's messages.
inline constexpr const char* TextBadImageFile = "Файл неправильный";
inline constexpr const char* TextDeviceUnavailable = "Устройство недоступно";
inline constexpr const char* TextFileReadError = "Ошибка чтения файла";
inline constexpr const char* TextDeviceWriteError = "Ошибка записи в устройство";
inline constexpr const char* TextDone = "Готово";
inline constexpr const char* TextWritingStatus = "Заливка голосов...";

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
