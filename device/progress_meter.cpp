/*
 * Turns byte counts and elapsed time into the progress line, and limits how often a new one is
 * given. ProgressMeter::Update decides whether a text is due and only then passes the count, the
 * total and the seconds since its start to ProgressText. Speed and time left come from the average
 * over the whole phase, not from the latest stretch.
 */
#include "device/progress_meter.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double Kibibyte = 1024.0;
constexpr double Mebibyte = 1024.0 * 1024.0;
// Below this the speed says nothing yet.
constexpr double MeasurableSeconds = 0.5;

// A number with a decimal comma, cut (not rounded) to the decimals asked for, so that the part done
// never shows as the whole before it is.
std::string Cut(double value, int decimals) {
    const double scale = decimals > 0 ? 10.0 : 1.0;
    // The tiny addition keeps a product that lands just under a whole number from losing a unit.
    // With one decimal, 12.39 gives 123 units, split into "12,3".
    const auto units = static_cast<unsigned long long>(std::floor(value * scale + 1e-9));
    char text[40];
    if (decimals > 0)
        std::snprintf(text, sizeof text, "%llu,%llu", units / 10, units % 10);
    else
        std::snprintf(text, sizeof text, "%llu", units);
    return text;
}

std::string Duration(double seconds) {
    // Rounded up, so time left never shows 0:00 while bytes remain: 17.2 seconds gives "0:18".
    const auto whole = static_cast<unsigned long long>(std::ceil(seconds));
    char text[40];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
    return text;
}

}  // namespace

std::string ProgressText(std::uint64_t doneBytes, std::uint64_t totalBytes, double elapsedSeconds) {
    const double total = double(totalBytes);
    const double done = double(doneBytes);
    std::string text;
    if (total < Mebibyte)
        text = Cut(done / Kibibyte, 0) + " из " + Cut(total / Kibibyte, 0) + " Кбайт";
    else
        text = Cut(done / Mebibyte, total < 10 * Mebibyte ? 1 : 0) + " из " +
               Cut(total / Mebibyte, total < 10 * Mebibyte ? 1 : 0) + " Мбайт";
    // Past this check the speed is above zero, so the division for the time left holds.
    if (elapsedSeconds < MeasurableSeconds || doneBytes == 0) return text;
    const double speed = done / elapsedSeconds;  // bytes a second
    text += ", " + Cut(speed / Mebibyte, 1) + " Мбайт/с";
    if (doneBytes < totalBytes) text += ", осталось " + Duration((total - done) / speed);
    return text;
}

std::string ProgressMeter::Update(std::uint64_t doneBytes, Clock::time_point now) {
    // Reaching the total skips the interval but not the repeat check, so a second call with the
    // final count gives nothing.
    if (told_ && (doneBytes == lastDone_ || (doneBytes < total_ && now - last_ < Interval))) return {};
    told_ = true;
    last_ = now;
    lastDone_ = doneBytes;
    return ProgressText(doneBytes, total_, std::chrono::duration<double>(now - start_).count());
}
