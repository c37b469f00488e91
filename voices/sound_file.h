#pragma once
// The prepared sound file (.tlm): a 512-byte header followed by the coded samples.

#include <QString>

#include "voices/sound_header.h"

// The name of a coding as the table shows it, or the empty text for an unknown code.
QString CodingName(int code);

enum class HeaderReadResult { Ok, NotFound, BadFormat };

// Reads the header of the file at path. A missing file or a folder is NotFound; a file without the
// magic in its first four bytes, too short to hold a whole header, or no regular file at all (a pipe, a
// socket, a device: refused without waiting on it) is BadFormat. A file that exists but cannot be
// opened throws std::runtime_error carrying the system's reason.
HeaderReadResult ReadSoundFileHeader(const QString& path, SoundFileHeader& header);
