/*
 * Compares the need with what FreeBytesIn reports and words the shortage.
 */
#include "device/temp_directory.h"

std::string TempSpaceShortage(const std::string& directory, std::uint64_t neededBytes) {
    const std::optional<std::uint64_t> free = FreeBytesIn(directory);
    if (!free || *free >= neededBytes) return {};
    // Opposite rounding keeps the two figures apart: 4.5 needed against 4.2 free reads 5 and 4.
    constexpr std::uint64_t Mebibyte = std::uint64_t{1} << 20;
    return "Недостаточно места для временного образа в папке " + directory + ": нужно " +
           std::to_string((neededBytes + Mebibyte - 1) / Mebibyte) + " Мбайт, свободно " +
           std::to_string(*free / Mebibyte) + " Мбайт";
}
