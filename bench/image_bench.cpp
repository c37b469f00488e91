// Builds a TOLM-6 image of 250 voices of 1 MiB each with zaliv-cli and, in the same run, copies the
// same sound files into one file with cat. Prints both times and the builder's peak resident memory;
// exits 1 when the build takes more than 1.5 times as long as cat or its peak reaches 64 MiB.
//
// image_bench [ZALIV_CLI [WORK_FOLDER]]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

constexpr int VoiceCount = 250;
constexpr std::uint32_t VoiceBytes = 1u << 20;
constexpr int Rounds = 9;
constexpr double TimeTarget = 1.5;
constexpr double MemoryTargetMiB = 64;

// Runs argv with standard output into outputPath (or /dev/null); exits 2 where it fails.
ChildRun Run(const std::vector<std::string>& argv, const std::string& outputPath) {
    const ChildRun run = RunChild(argv, outputPath);
    if (!run.succeeded) {
        std::fprintf(stderr, "%s failed\n", argv[0].c_str());
        std::exit(2);
    }
    return run;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cli = argc > 1 ? argv[1] : ZALIV_CLI;
    namespace fs = std::filesystem;
    const fs::path work = argc > 2 ? fs::path(argv[2])
                                   : fs::temp_directory_path() / ("zaliv-bench-" + std::to_string(getpid()));
    fs::create_directories(work);

    // 250 sound files of 1 MiB of 16-bit data, and the list that names them.
    std::mt19937 random(1);
    std::vector<char> data(VoiceBytes);
    std::vector<std::string> catArgs{"cat"};
    std::ofstream list(work / "bank.txt");
    for (int i = 0; i < VoiceCount; ++i) {
        for (auto& b : data) b = static_cast<char>(random());
        unsigned char header[512] = {'T', 'O', 'L', 'M'};
        PutLe32(header + 4, VoiceBytes);
        PutLe32(header + 8, VoiceBytes / 2);
        PutLe32(header + 12, std::uint32_t(VoiceBytes / 2 / 22.05));
        header[16] = 2;
        const std::string name = "voice" + std::to_string(i + 1) + ".tlm";
        std::ofstream f(work / name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(header), sizeof header);
        f.write(data.data(), std::streamsize(data.size()));
        catArgs.push_back((work / name).string());
        list << name << "\r\n";
    }
    list.close();

    const std::string catOut = (work / "cat.out").string(), image = (work / "image.bix").string();
    const std::vector<std::string> buildArgs{cli,        "build", "--model", "6",
                                             "--output", image,   "--list",  (work / "bank.txt").string()};
    Run(catArgs, catOut);  // both read the files from the page cache from here on
    std::vector<double> catTimes, buildTimes, peaks;
    for (int round = 0; round < Rounds; ++round) {
        fs::remove(catOut);
        fs::remove(image);
        catTimes.push_back(Run(catArgs, catOut).seconds);
        const ChildRun build = Run(buildArgs, "");
        buildTimes.push_back(build.seconds);
        peaks.push_back(build.peakMiB);
    }
    const std::uintmax_t imageBytes = fs::file_size(image), catBytes = fs::file_size(catOut);
    fs::remove_all(work);

    const double cat = Median(catTimes), build = Median(buildTimes);
    const double peak = *std::max_element(peaks.begin(), peaks.end());
    std::printf("voices: %d x %u bytes of data; image %ju bytes, cat output %ju bytes\n", VoiceCount,
                VoiceBytes, imageBytes, catBytes);
    const double catBest = *std::min_element(catTimes.begin(), catTimes.end());
    const double buildBest = *std::min_element(buildTimes.begin(), buildTimes.end());
    std::printf("cat:   %.3f s (median of %d; best %.3f s)\n", cat, Rounds, catBest);
    std::printf("build: %.3f s (median of %d; best %.3f s, %.2f x cat's best), %.2f x cat (target <= %.1f)\n",
                build, Rounds, buildBest, buildBest / catBest, build / cat, TimeTarget);
    std::printf("build peak resident memory: %.1f MiB (target < %.0f)\n", peak, MemoryTargetMiB);
    const bool met = build <= TimeTarget * cat && peak < MemoryTargetMiB;
    std::printf("%s\n", met ? "targets met" : "TARGET MISSED");
    return met ? 0 : 1;
}
