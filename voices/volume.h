#pragma once
// The volume labels beside the table and the limit check the save and write commands make.

#include <cstdint>

#include <QString>

#include "common/model.h"
#include "common/operator.h"

struct VolumeLabels {
    QString used;       // L_list2
    QString maximum;    // L_max2
    QString freeTitle;  // freelabel: "Свободно" or "Излишек"
    QString free;       // L_free
    bool over = false;  // L_list2 and L_free are red when the voices do not fit
};

// usedVolume is the table's DataVolume, the true total past 4 GiB too, so that the labels never say the
// voices fit when the limit check will refuse them.
VolumeLabels MakeVolumeLabels(std::uint64_t usedVolume, std::uint32_t maxVolume);

// Whether a table of voiceCount voices taking usedVolume bytes may be built for the model onto a card
// of maxVolume bytes. usedVolume is the table's DataVolume: a sum that wrapped past 4 GiB must not
// pass as a small one. When it may not, tells the operator why (OK and Cancel for the write command, OK
// alone for the save command); any answer ends the command. voiceLimit receives the model's limit.
bool CheckVoiceLimits(DeviceModel model, std::uint32_t voiceCount, std::uint64_t usedVolume,
                      std::uint32_t maxVolume, MessageButtons buttons, Operator& op,
                      std::uint32_t& voiceLimit);
