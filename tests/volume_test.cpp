/*
 * Checks how a used volume is set against a maximum, first as label texts and then as a pass or a
 * refusal with a message. Both sides take the used volume in 64 bits and the maximum in 32, so
 * totals past 4 GiB stay comparable. Using exactly the maximum is allowed; one sector more is not.
 */
#include <gtest/gtest.h>

#include "support/scripted_operator.h"
#include "voices/volume.h"

namespace {

TEST(VolumeLabels, FreeOrSurplus) {
    struct Case {
        std::uint64_t used;
        std::uint32_t max;
        const char *used_text, *title, *free;
        bool over;
    };
    const Case cases[] = {
        {0, 2097146880, "0", "Свободно", "2097146880", false},
        {1024, 1024, "1024", "Свободно", "0", false},
        {1536, 1024, "1536", "Излишек", "512", true},
        {4294966784u, 512, "4294966784", "Излишек", "4294966272", true},
        // Past 4 GiB the labels show the true total: a sum that wrapped to 1024 is no free room.
        {4294968320ull, 2097146880, "4294968320", "Излишек", "2197821440", true},
        {2ull * 4294967296ull, 4294966784u, "8589934592", "Излишек", "4294967808", true},
    };
    for (const Case& c : cases) {
        // The free figure is the distance between the two values, with the title telling its
        // direction: 1024 of 1024 is 0 free, 1536 of 1024 is a surplus of 512. In the last case
        // the surplus itself, 4294967808, no longer fits 32 bits.
        const VolumeLabels l = MakeVolumeLabels(c.used, c.max);
        EXPECT_EQ(l.used, QString::fromLatin1(c.used_text));
        EXPECT_EQ(l.maximum, QString::number(c.max));
        EXPECT_EQ(l.freeTitle, QString::fromUtf8(c.title)) << c.used;
        EXPECT_EQ(l.free, QString::fromLatin1(c.free)) << c.used;
        EXPECT_EQ(l.over, c.over) << c.used;
    }
}

TEST(CheckVoiceLimits, CountsAndVolumeAgainstTheModel) {
    struct Case {
        DeviceModel model;
        std::uint32_t count;
        std::uint64_t used;
        std::uint32_t max;
        const char* refusal;  // nullptr: passes
        std::uint32_t limit;
    };
    const char* tooMany = "Превышено допустимое количество голосов";
    const char* tooBig = "Превышен максимальный объем";
    const Case cases[] = {
        {DeviceModel::Model5M, 99, 0, 1024, nullptr, 99},
        {DeviceModel::Model5M, 100, 0, 1024, tooMany, 99},
        {DeviceModel::Model6, 100, 0, 1024, nullptr, 250},
        {DeviceModel::Model6, 250, 0, 1024, nullptr, 250},
        {DeviceModel::Model6, 251, 0, 1024, tooMany, 250},
        {DeviceModel::Model56, 250, 0, 1024, nullptr, 250},
        {DeviceModel::Model56, 251, 0, 1024, tooMany, 250},
        {DeviceModel::Model6, 1, 1024, 1024, nullptr, 250},
        {DeviceModel::Model6, 1, 1536, 1024, tooBig, 250},
        // One header claiming 0xFFFFFFF0 data bytes wraps the 32-bit total to 0; it must not pass.
        {DeviceModel::Model6, 1, 4294967296ull, 2097146880, tooBig, 250},
        {DeviceModel::Model5M, 100, 1536, 1024, tooMany, 99},  // the count is tested first
    };
    for (MessageButtons buttons : {MessageButtons::Ok, MessageButtons::OkCancel}) {
        for (const Case& c : cases) {
            ScriptedOperator op;
            // The operator agrees to everything, yet a refusal must still return false: Ok only
            // closes the message.
            op.defaultAnswer = Answer::Ok;
            // Starts at 0, which is no model's limit, so the check below shows that the limit is
            // filled in on passes as well as on refusals.
            std::uint32_t limit = 0;
            const bool ok = CheckVoiceLimits(c.model, c.count, c.used, c.max, buttons, op, limit);
            EXPECT_EQ(ok, c.refusal == nullptr) << c.count << " " << c.used;
            EXPECT_EQ(limit, c.limit);
            if (c.refusal) {
                ASSERT_EQ(op.messages.size(), 1u);
                EXPECT_EQ(op.messages[0].text, c.refusal);
                EXPECT_EQ(op.messages[0].caption, "Ошибка");
                EXPECT_EQ(op.messages[0].icon, MessageIcon::None);
                // The caller's choice of buttons reaches the message unchanged, which is why each
                // case runs once with either set.
                EXPECT_EQ(op.messages[0].buttons, buttons);
            } else {
                EXPECT_TRUE(op.messages.empty());
            }
        }
    }
}

}  // namespace
