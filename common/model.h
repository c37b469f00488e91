#pragma once
// The device models and the sizes every part of the program counts in.

#include <cstdint>

enum class DeviceModel { Model5M, Model6, Model56 };

inline constexpr std::uint32_t SectorSize = 512;
inline constexpr std::uint32_t ReservedSectors = 10;
// The card size assumed until a card is chosen, in sectors.
inline constexpr std::uint32_t DefaultCardCapacity = 4096000;

inline constexpr std::uint32_t MaxVolumeOf(std::uint32_t cardCapacity) {
    return (cardCapacity - ReservedSectors) * SectorSize;
}
inline constexpr std::uint32_t DefaultMaxVolume = MaxVolumeOf(DefaultCardCapacity);
static_assert(DefaultMaxVolume == 2097146880u);

// The most voices a model's image can hold.
inline constexpr std::uint32_t VoiceLimitOf(DeviceModel model) {
    return model == DeviceModel::Model5M ? 99 : 250;
}
