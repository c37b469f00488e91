#pragma once
// The 4-bit ADPCM decoder of the prepared sound files (IMA ADPCM). Plain C++ and inline: the player
// decodes with it, and the encoder steps the very same function to track the decoder's state.

#include <algorithm>
#include <array>
#include <cstdint>

// The decoder's state: fresh for each file, never reset inside it.
struct AdpcmState {
    std::int16_t predicted = 0;
    std::int8_t stepIndex = 0;  // 0 .. 88
};

inline constexpr std::array<std::int32_t, 89> AdpcmStepTable = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

static_assert(AdpcmStepTable.back() == 32767 && AdpcmStepTable[87] == 29794, "89 steps, 7 to 32767");

inline constexpr std::array<std::int32_t, 16> AdpcmIndexTable = {-1, -1, -1, -1, 2, 4, 6, 8,
                                                                 -1, -1, -1, -1, 2, 4, 6, 8};

inline constexpr std::int32_t AdpcmMaxStepIndex = 88;
// The lower limit is -32767, not -32768: the decoder is symmetric around zero.
inline constexpr std::int32_t AdpcmSampleLimit = 32767;

// Decodes one 4-bit code (bits 4 and up are ignored) into the next sample and updates the state.
// The sample stays within -32767 .. 32767.
constexpr std::int16_t DecodeAdpcmNibble(std::uint8_t code, AdpcmState& state) {
    code &= 0x0F;
    // A state made by hand may hold any index; the decoder itself keeps it in range.
    const std::int32_t index = std::clamp<std::int32_t>(state.stepIndex, 0, AdpcmMaxStepIndex);
    const std::int32_t step = AdpcmStepTable[std::size_t(index)];
    std::int32_t diff = step >> 3;
    if (code & 4) diff += step;
    if (code & 2) diff += step >> 1;
    if (code & 1) diff += step >> 2;
    const std::int32_t sample =
        std::clamp(state.predicted + ((code & 8) ? -diff : diff), -AdpcmSampleLimit, AdpcmSampleLimit);
    state.stepIndex = std::int8_t(std::clamp(index + AdpcmIndexTable[code], 0, AdpcmMaxStepIndex));
    state.predicted = std::int16_t(sample);
    return state.predicted;
}
