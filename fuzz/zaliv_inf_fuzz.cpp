// zaliv.inf: any text, read piece by piece as start-up reads it.

#include <cstddef>
#include <cstdint>

#include <QBuffer>

#include "app/zaliv_inf.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    const InfFlags flags = ReadInf(in, {.techMode = 7, .debugMode = 7});
    // A flag moves only for a text that holds its keyword.
    FUZZ_CHECK(flags.techMode == 7 || bytes.contains("TECHMODE"));
    FUZZ_CHECK(flags.debugMode == 7 || bytes.contains("DEBUG"));

    const InfFlags fromFile = ReadInfFile(WriteFuzzFile("zaliv.inf", data, size));
    const InfFlags fromZero = [&] {
        QBuffer again(&bytes);
        again.open(QIODevice::ReadOnly);
        return ReadInf(again);
    }();
    FUZZ_CHECK(fromFile.techMode == fromZero.techMode && fromFile.debugMode == fromZero.debugMode);
    return 0;
}
