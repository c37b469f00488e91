#pragma once
// How large the image of a table will be, known before it is built: what the file it is built into
// must have room for.

#include <cstdint>

#include "common/model.h"

class VoiceTable;

// The bytes of the image BuildImage makes of the table's voice rows for the model: the areas below the
// voice data, each voice's record and, for TOLM-6, the built-in sounds.
std::uint64_t ImageBytesOf(const VoiceTable& table, DeviceModel model);
