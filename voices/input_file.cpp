/*
 * Opens a path through OpenRegularFile first and then wraps the descriptor it gives in a QFile.
 */
#include "voices/input_file.h"

#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

std::filesystem::path NativePath(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    // encodeName yields the same bytes Qt uses for file names.
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

RegularFileStatus OpenInputFile(QFile& file, const QString& path, QString* reason, QIODevice::OpenMode mode) {
    const RegularFile opened = OpenRegularFile(NativePath(path));
    if (opened.error != 0 && reason) *reason = QString::fromLocal8Bit(std::strerror(opened.error));
    if (opened.status != RegularFileStatus::Opened) return opened.status;
    // With AutoCloseHandle the QFile closes the descriptor once this succeeds; on failure it is
    // still ours, so it is closed by hand below.
    if (!file.open(opened.descriptor, mode, QFileDevice::AutoCloseHandle)) {
        if (reason) *reason = file.errorString();
#ifdef _WIN32
        ::_close(opened.descriptor);
#else
        ::close(opened.descriptor);
#endif
        return RegularFileStatus::Failed;
    }
    return RegularFileStatus::Opened;
}
