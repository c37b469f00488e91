/*
 * Checks how the two flags come out of an INF text at three levels: a whole text, a single piece
 * and a file path. The table cases go through Read, which runs ReadInf over memory, so no file is
 * needed. The piece test calls ApplyInfPiece on flags that already hold values, which shows what
 * survives a failed match.
 */
#include <gtest/gtest.h>
#include <QBuffer>

#include "app/zaliv_inf.h"

namespace {

// QBuffer wants a pointer to a modifiable array, hence the copy; it is declared before the buffer
// so that it outlives it.
InfFlags Read(const QByteArray& text) {
    QByteArray bytes = text;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadInf(buffer);
}

TEST(ZalivInf, ReadsEachPatternByTheExactRules) {
    // Exactly one full piece, so text after it opens the next one. With 75 characters instead, the
    // first piece ends in "DEBU" and the second starts with "G 1".
    const QByteArray x79(79, 'x');
    const struct {
        QByteArray text;
        std::int32_t tech, debug;
    } cases[] = {
        {"", 0, 0},
        {"TECHMODE 1\n", 1, 0},
        {"TECHMODE1\n", 1, 0},
        {"TECHMODE=1\n", 0, 0},
        {"techmode 1\n", 0, 0},
        {" TECHMODE 1\n", 0, 0},
        {"TECHMODE\n", 0, 0},
        {"TECHMODE -\n", 0, 0},
        {"TECHMODE   \t -3\r\n", -3, 0},
        {"TECHMODE +2", 2, 0},
        {"DEBUG 5\n", 0, 5},
        {"DEBUG 7x\n", 0, 7},
        {"DEBUG 1\nDEBUG 0\n", 0, 0},
        {"DEBUG 1\nnothing here\n", 0, 1},
        {"TECHMODE 1 DEBUG 1\n", 1, 0},
        {"DEBUG 1 TECHMODE 1\n", 0, 1},
        {"DEBUG 3\r\nTECHMODE 2\r\nDEBUG 4", 2, 4},
        // A longer line is read in pieces of 79 characters; a piece may start with a keyword...
        {x79 + "DEBUG 1\n", 0, 1},
        // ...and a keyword cut by the piece boundary is not seen.
        {QByteArray(75, 'x') + "DEBUG 1\n", 0, 0},
        {QByteArray(78, 'x') + "\nDEBUG 1\n", 0, 1},
        // Numbers too long for 32 bits still read as on.
        {"TECHMODE 4294967296\n", 2147483647, 0},
        {"DEBUG -99999999999\n", 0, -2147483647 - 1},
    };
    for (const auto& c : cases) {
        const InfFlags f = Read(c.text);
        EXPECT_EQ(f.techMode, c.tech) << c.text.toStdString();
        EXPECT_EQ(f.debugMode, c.debug) << c.text.toStdString();
    }
}

TEST(ZalivInf, PieceThatDoesNotMatchKeepsEarlierValues) {
    // Nonzero starting values tell a flag left alone from one reset to 0.
    InfFlags f{.techMode = 4, .debugMode = 6};
    ApplyInfPiece("TECHMODE x", f);
    ApplyInfPiece("DEBUG", f);
    EXPECT_EQ(f.techMode, 4);
    EXPECT_EQ(f.debugMode, 6);
}

TEST(ZalivInf, MissingFileLeavesBothFlagsOff) {
    const InfFlags f = ReadInfFile(QStringLiteral("/nonexistent/zaliv.inf"));
    EXPECT_EQ(f.techMode, 0);
    EXPECT_EQ(f.debugMode, 0);
}

}  // namespace
