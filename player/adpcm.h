#pragma once
// The 4-bit ADPCM decoder of the prepared sound files (IMA ADPCM).

#include <cstdint>

// The decoder's state: fresh for each file, never reset inside it.
struct AdpcmState {
    std::int16_t predicted = 0;
    std::int8_t stepIndex = 0;  // 0 .. 88
};

// Decodes one 4-bit code (bits 4 and up are ignored) into the next sample and updates the state.
// The sample stays within -32767 .. 32767.
std::int16_t DecodeAdpcmNibble(std::uint8_t code, AdpcmState& state);
