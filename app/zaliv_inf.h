#pragma once
// The optional configuration file zaliv.inf: lines "TECHMODE n" and "DEBUG n".

#include <cstdint>

#include <QByteArrayView>
#include <QString>

class QIODevice;

struct InfFlags {
    std::int32_t techMode = 0;
    std::int32_t debugMode = 0;
};

// The longest piece of a line that is looked at at once; a longer line is read as several pieces.
inline constexpr int InfPieceLength = 79;

// Applies one piece to the flags. A piece sets a flag when it begins with the keyword itself (upper
// case, first character), followed by blanks if any and a whole number with optional sign; "TECHMODE"
// and "DEBUG" are tried independently. Anything else leaves the flags as they were.
void ApplyInfPiece(QByteArrayView piece, InfFlags& flags);

// Reads every piece of the text in order, so the last matching line wins.
InfFlags ReadInf(QIODevice& in, InfFlags flags = {});

// The file at path; a missing or unreadable file, or anything but a regular file (a pipe would hang
// the start), leaves both flags 0.
InfFlags ReadInfFile(const QString& path);
