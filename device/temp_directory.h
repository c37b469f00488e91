#pragma once
// Where "Записать" builds its image: a folder of the user's own, so that nobody else sharing the
// machine's temporary folder can choose what the program overwrites (a link planted under the image's
// name) or swap the image between the build and the write.

#include <string>

inline constexpr const char* TempImageName = "romsound.bix";

// The program's private temporary folder, as UTF-8 ending with a path separator: made if missing, with no
// rights for anyone but the user, and checked to be theirs and a real folder (not a link). Linux:
// $XDG_RUNTIME_DIR/zaliv, else zaliv-UID in $TMPDIR or /tmp; when that name is taken by something
// that is not the user's own private folder, a fresh folder of a random name is made instead.
// Windows: a "zaliv" folder in the user's own temporary folder. Empty when none can be had.
std::string PrivateTempDirectory();

// The path of the image in that folder, made ready for the builder: whatever stands under that name
// and is not a plain file of the user's (a link, a folder...) is removed, and the file is created
// without following links. Empty when that cannot be done.
std::string PrepareTempImage(const std::string& directory);
