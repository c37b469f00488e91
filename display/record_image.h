#pragma once
// A DisplayBitmap record drawn back as a picture, lit pixels white on black: for looking at records.

#include <cstdint>
#include <span>

#include <QImage>

#include "common/model.h"

// The record's own size from bytes 0 and 1, each device pixel scale x scale screen pixels. The packing
// is the model's: StripPacking for TOLM-6, BandPacking for TOLM-56. Throws std::invalid_argument when
// the record is shorter than its size bytes say.
QImage RecordImage(std::span<const std::uint8_t> record, DeviceModel model, int scale = 1);
