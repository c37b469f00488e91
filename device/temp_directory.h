#pragma once
// Where "Записать" builds its image: a folder of the user's own on disk, so that nobody else sharing the
// machine can choose what the program overwrites (a link planted under the image's name) or swap the
// image between the build and the write, and so that a bank as large as the card fits (folders kept
// in memory are capped far below a card's size). Each build gets a file of its own there, so that two
// windows building at once never write each other's image.

#include <cstdint>
#include <optional>
#include <string>

inline constexpr const char* TempImageName = "romsound.bix";

// The program's private temporary folder, as UTF-8 ending with a path separator: made if missing, with no
// rights for anyone but the user, and checked to be theirs and a real folder (not a link) that nobody
// else can move away. Linux: $XDG_CACHE_HOME/zaliv, else ~/.cache/zaliv; where no home can be had,
// zaliv-UID in $TMPDIR or /tmp, and when that name is taken by something that is not the user's own
// private folder, a fresh folder of a random name there instead. Windows: a "zaliv" folder in the
// user's own temporary folder. Empty when none can be had.
std::string PrivateTempDirectory();

// A new empty file for one build in that folder, created exclusively under a name nobody else has
// ("romsound-XXXXXX.bix"), so that nothing but this build writes it. Empty when none can be made.
std::string CreateTempImage(const std::string& directory);

// After the write: the image at path, made by CreateTempImage in directory, kept as "romsound.bix"
// there (the name the operator may look for), replacing whatever stood under that name without
// following it. When it cannot be kept, it is removed.
void KeepTempImage(const std::string& path, const std::string& directory);

// The bytes free for this user on the file system of the folder; none when that cannot be told.
std::optional<std::uint64_t> FreeBytesIn(const std::string& directory);

// "Недостаточно места для временного образа в папке D: нужно N Мбайт, свободно M Мбайт", with the
// need rounded up and the free space down to whole mebibytes; empty when the image fits (or the free
// space cannot be told, and then the build's own errors speak).
std::string TempSpaceShortage(const std::string& directory, std::uint64_t neededBytes);
