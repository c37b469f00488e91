#pragma once
// The files the operator names (sound files, lists, the configuration), opened for reading as QFile
// through OpenRegularFile: a pipe, socket or device is refused at once instead of hanging the program.

#include <QFile>
#include <QString>

#include "common/regular_file.h"

// The path as the system names it.
std::filesystem::path NativePath(const QString& path);

// Opens the regular file at path into file with mode (ReadOnly, perhaps Unbuffered). file is open only
// when the result is Opened; otherwise reason (when given) gets the system's words for why, where it
// has any.
RegularFileStatus OpenInputFile(QFile& file, const QString& path, QString* reason = nullptr,
                                QIODevice::OpenMode mode = QIODevice::ReadOnly);
