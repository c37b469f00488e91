#pragma once
// Helpers of the fuzz targets: an operator that answers every question with "go on", and a file in a
// private temporary folder for readers that take a path.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "common/operator.h"

class GoOnOperator : public Operator {
  public:
    int messages = 0;
    Answer ShowMessage(const std::string&, const std::string&, MessageIcon, MessageButtons buttons) override {
        ++messages;
        return buttons == MessageButtons::YesNo ? Answer::Yes : Answer::Ok;
    }
    void ShowStatus(const std::string&) override {}
    void HideStatus() override {}
    void SetProgressMax(std::uint32_t) override {}
    void SetProgress(std::uint32_t) override {}
};

// The folder lives for the whole run; every input replaces the one file in it.
inline const QTemporaryDir& FuzzFolder() {
    static const QTemporaryDir folder;
    if (!folder.isValid()) std::abort();
    return folder;
}

inline QString WriteFuzzFile(const char* name, const std::uint8_t* data, std::size_t size) {
    const QString path = FuzzFolder().filePath(QString::fromUtf8(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
    return path;
}

// A broken promise of a reader is a finding like a crash.
#define FUZZ_CHECK(condition)           \
    do {                                \
        if (!(condition)) std::abort(); \
    } while (0)
