// Peak resident memory of zaliv-cli wave and play on the largest voices they accept and on headers
// that claim more than any file holds (sparse files, so nothing large is on disk). Prints each run's
// peak and exits 1 when one of them reaches 256 MiB.
//
// wave_memory_bench [ZALIV_CLI [WORK_FOLDER]]

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

constexpr double MemoryTargetMiB = 256;
constexpr std::uint32_t Hour = 22050 * 3600;

struct Voice {
    const char* name;
    std::uint32_t sampleCount;
    std::uint8_t coding;
    std::uint64_t size;  // of the whole file; all but the header is a hole
};

const Voice Voices[] = {
    {"1 GiB, unknown coding, 2^32 - 1 samples", 0xFFFFFFFFu, 7, std::uint64_t(1) << 30},
    {"1 GiB, 16-bit, 2^31 samples", 0x80000000u, 2, std::uint64_t(1) << 30},
    {"1 GiB, 8-bit, an hour and one sample", Hour + 1, 1, std::uint64_t(1) << 30},
    {"an hour of 16-bit samples", Hour, 2, 512 + 2 * std::uint64_t(Hour)},
    {"an hour of ADPCM", Hour, 0, 512 + std::uint64_t(Hour) / 2},
};

// Runs argv with its output thrown away; the peak resident memory of the run in MiB.
double PeakMiB(const std::vector<std::string>& argv) {
    return RunChild(argv).peakMiB;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cli = argc > 1 ? argv[1] : ZALIV_CLI;
    namespace fs = std::filesystem;
    const fs::path work = argc > 2 ? fs::path(argv[2])
                                   : fs::temp_directory_path() / ("zaliv-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    // play finds no sound server here: it still reads the whole wave, says so and ends.
    ::setenv("PULSE_SERVER", ("unix:" + (work / "no-server").string()).c_str(), 1);

    bool met = true;
    int n = 0;
    for (const Voice& v : Voices) {
        const fs::path path = work / ("voice" + std::to_string(++n) + ".tlm");
        {
            unsigned char header[512] = {'T', 'O', 'L', 'M'};
            PutLe32(header + 8, v.sampleCount);
            header[16] = v.coding;
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof header);
        }
        fs::resize_file(path, v.size);
        const double wave = PeakMiB({cli, "wave", path.string(), "--output", (work / "out.wav").string()});
        const double play = PeakMiB({cli, "play", path.string()});
        fs::remove(work / "out.wav");
        std::printf("%-42s wave %7.1f MiB   play %7.1f MiB\n", v.name, wave, play);
        met = met && wave < MemoryTargetMiB && play < MemoryTargetMiB;
    }
    fs::remove_all(work);
    std::printf("peak resident memory target: < %.0f MiB: %s\n", MemoryTargetMiB,
                met ? "targets met" : "TARGET MISSED");
    return met ? 0 : 1;
}
