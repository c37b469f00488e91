// The words of a long copy's progress: sizes, speed and time left, and how often they are given.

#include <gtest/gtest.h>

#include "device/progress_meter.h"

namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

TEST(ProgressText, TellsSizeSpeedAndTimeLeft) {
    struct Case {
        std::uint64_t done, total;
        double seconds;
        const char* text;
    };
    // Speed is done over seconds, and time left is the rest over the unrounded speed, rounded up:
    // 34.5 MiB in 3 s is 11.5 a second, and 221.5 / 11.5 = 19.3 gives 0:20. In the row at 60 s the
    // speed prints as 0,0, yet 251 MiB at 5 a minute still gives 3012 s, 50:12. Totals of 2.5 and
    // 8 print with a decimal, 256 without.
    const Case cases[] = {
        {0, 256 * MiB, 0.0, "0 из 256 Мбайт"},
        {32 * MiB, 256 * MiB, 0.4, "32 из 256 Мбайт"},  // too early to measure
        {32 * MiB, 256 * MiB, 2.0, "32 из 256 Мбайт, 16,0 Мбайт/с, осталось 0:14"},
        {34 * MiB + MiB / 2, 256 * MiB, 3.0, "34 из 256 Мбайт, 11,5 Мбайт/с, осталось 0:20"},
        {256 * MiB, 256 * MiB, 16.0, "256 из 256 Мбайт, 16,0 Мбайт/с"},
        {3 * MiB / 2, 5 * MiB / 2, 1.0, "1,5 из 2,5 Мбайт, 1,5 Мбайт/с, осталось 0:01"},
        {20480, 40000, 0.1, "20 из 39 Кбайт"},
        {10 * MiB, 4000 * MiB, 10.0, "10 из 4000 Мбайт, 1,0 Мбайт/с, осталось 1:06:30"},
        {5 * MiB, 256 * MiB, 60.0, "5 из 256 Мбайт, 0,0 Мбайт/с, осталось 50:12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ProgressText(c.done, c.total, c.seconds), c.text);
    }
}

TEST(ProgressMeter, TellsAtMostFourTimesASecondButAlwaysTheStartAndTheEnd) {
    using namespace std::chrono_literals;
    const auto start = ProgressMeter::Clock::time_point{} + 1h;
    ProgressMeter meter(8 * MiB, start);
    EXPECT_EQ(meter.Update(0, start), "0,0 из 8,0 Мбайт");
    EXPECT_EQ(meter.Update(MiB, start + 100ms), "");
    // Exactly 250 ms since the last text is enough; at 400 ms just 150 have passed.
    EXPECT_EQ(meter.Update(2 * MiB, start + 250ms), "2,0 из 8,0 Мбайт");
    EXPECT_EQ(meter.Update(3 * MiB, start + 400ms), "");
    // Reaching the total overrides the quarter second: this is 160 ms after the last text.
    EXPECT_EQ(meter.Update(8 * MiB, start + 410ms), "8,0 из 8,0 Мбайт");
    EXPECT_EQ(meter.Update(8 * MiB, start + 900ms), "");  // the end is told once
    // A count that falls back below the total is told again, now after a full second and so with a
    // speed.
    EXPECT_EQ(meter.Update(4 * MiB, start + 1000ms), "4,0 из 8,0 Мбайт, 4,0 Мбайт/с, осталось 0:01");
}

}  // namespace
