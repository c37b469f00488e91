#pragma once
// Progress that tells how far a long copy is, how fast it goes and how long it still takes:
// "34 из 256 Мбайт, 12,3 Мбайт/с, осталось 0:18". Plain C++; the window puts the text on its bar, the
// command line on its terminal.

#include <chrono>
#include <cstdint>
#include <string>

// The text for doneBytes of totalBytes after elapsedSeconds. Sizes under 1 MiB are told in Кбайт,
// under 10 MiB in Мбайт with one decimal, otherwise in whole Мбайт; the speed and the time left only
// once there is something to measure them by (half a second and a byte).
std::string ProgressText(std::uint64_t doneBytes, std::uint64_t totalBytes, double elapsedSeconds);

// Measures one phase of work from its start, and says when a new text is worth showing.
class ProgressMeter {
  public:
    using Clock = std::chrono::steady_clock;
    // A text at most this often, and always for the end.
    static constexpr std::chrono::milliseconds Interval{250};

    explicit ProgressMeter(std::uint64_t totalBytes, Clock::time_point start = Clock::now())
        : total_(totalBytes), start_(start) {}

    // The text for doneBytes at now, or the empty text when the last one is younger than Interval
    // or was for the same count (the first and the one at the end are always given, once).
    std::string Update(std::uint64_t doneBytes, Clock::time_point now = Clock::now());

  private:
    std::uint64_t total_;
    Clock::time_point start_;
    Clock::time_point last_{};
    std::uint64_t lastDone_ = 0;
    bool told_ = false;
};
