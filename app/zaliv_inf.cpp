#include "app/zaliv_inf.h"

#include <algorithm>
#include <limits>
#include <optional>

#include <QFile>

#include "voices/input_file.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Blanks, then an optional sign and at least one digit; digits beyond the 32-bit range saturate, so
// that an absurdly long number still reads as "on".
std::optional<std::int32_t> LeadingNumber(QByteArrayView text) {
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const qsizetype firstDigit = i;
    std::int64_t value = 0;
    constexpr std::int64_t limit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(value * 10 + (text[i] - '0'), limit);
    if (i == firstDigit) return std::nullopt;
    if (negative) value = -value;
    return std::int32_t(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

void ApplyPattern(QByteArrayView piece, QByteArrayView keyword, std::int32_t& flag) {
    if (!piece.startsWith(keyword)) return;
    if (const auto n = LeadingNumber(piece.sliced(keyword.size()))) flag = *n;
}

}  // namespace

void ApplyInfPiece(QByteArrayView piece, InfFlags& flags) {
    ApplyPattern(piece, "TECHMODE", flags.techMode);
    ApplyPattern(piece, "DEBUG", flags.debugMode);
}

InfFlags ReadInf(QIODevice& in, InfFlags flags) {
    // Each piece ends after its line break or after InfPieceLength characters, whichever comes first.
    char piece[InfPieceLength + 1];
    qint64 n;
    while ((n = in.readLine(piece, sizeof piece)) > 0) ApplyInfPiece(QByteArrayView(piece, n), flags);
    return flags;
}

InfFlags ReadInfFile(const QString& path) {
    QFile file;
    if (OpenInputFile(file, path) != RegularFileStatus::Opened) return {};
    return ReadInf(file);
}
