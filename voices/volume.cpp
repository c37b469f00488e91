/*
 * Compares the volume the voices take with the card's maximum, once for display and once to allow
 * or refuse a command. Both treat an exactly full card as fitting.
 */
#include "voices/volume.h"

VolumeLabels MakeVolumeLabels(std::uint64_t usedVolume, std::uint32_t maxVolume) {
    VolumeLabels labels;
    labels.used = QString::number(usedVolume);
    labels.maximum = QString::number(maxVolume);
    labels.over = usedVolume > maxVolume;
    labels.freeTitle = labels.over ? QStringLiteral("Излишек") : QStringLiteral("Свободно");
    // Subtracts the smaller from the larger, so the unsigned result cannot wrap: 1200 used of 1000
    // shows 200 as excess.
    labels.free = QString::number(labels.over ? usedVolume - maxVolume : maxVolume - usedVolume);
    return labels;
}

bool CheckVoiceLimits(DeviceModel model, std::uint32_t voiceCount, std::uint64_t usedVolume,
                      std::uint32_t maxVolume, MessageButtons buttons, Operator& op,
                      std::uint32_t& voiceLimit) {
    // Set before the checks, so the caller receives the limit even on refusal.
    voiceLimit = VoiceLimitOf(model);
    const char* refusal = nullptr;
    if (voiceCount > voiceLimit)
        refusal = "Превышено допустимое количество голосов";
    else if (usedVolume > maxVolume)
        refusal = "Превышен максимальный объем";
    if (!refusal) return true;
    op.ShowMessage(refusal, CaptionError, MessageIcon::None, buttons);
    return false;
}
