// The signal-to-noise table of the ADPCM encoders: for each test signal (22050 samples a second, one
// channel, 16 bits), ours greedy and ours searched, decoded by the player's decoder, and the two
// decodings made by another tool that bench/encode_bench.sh passes in, all against the same input.
//
//   adpcm_snr make FOLDER                      writes chirp.wav, trill.wav, bursts.wav, whistle.wav
//   adpcm_snr NAME INPUT.wav OTHER.wav OTHER_SEARCHED.wav   prints one row of the table

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "encoder/adpcm_encoder.h"

namespace {

constexpr double Rate = 22050;
constexpr double Pi = 3.14159265358979323846;

std::vector<std::int16_t> ReadShorts(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f || info.channels != 1) {
        std::fprintf(stderr, "%s: not a one-channel recording\n", path.c_str());
        std::exit(1);
    }
    std::vector<std::int16_t> s(std::size_t(info.frames));
    s.resize(std::size_t(sf_read_short(f, s.data(), sf_count_t(s.size()))));
    sf_close(f);
    return s;
}

void Write(const std::string& path, double seconds, const std::function<double(double)>& signal) {
    SF_INFO info{};
    info.samplerate = int(Rate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<double> s;
    for (std::size_t i = 0; i < std::size_t(seconds * Rate); ++i) s.push_back(signal(double(i) / Rate));
    sf_write_double(f, s.data(), sf_count_t(s.size()));
    sf_close(f);
}

// The error of decoded against input over the input's length (another tool may pad the end).
double Snr(const std::vector<std::int16_t>& input, const std::vector<std::int16_t>& decoded) {
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const double d = i < decoded.size() ? decoded[i] : 0;
        signal += double(input[i]) * input[i];
        noise += (input[i] - d) * (input[i] - d);
    }
    return 10 * std::log10(signal / noise);
}

std::vector<std::int16_t> Ours(const std::vector<std::int16_t>& input, AdpcmSearch search) {
    const std::vector<std::uint8_t> codes = EncodeAdpcm(input, search);
    AdpcmState state;
    std::vector<std::int16_t> out;
    for (std::size_t k = 0; k < input.size(); ++k)
        out.push_back(DecodeAdpcmNibble(k % 2 ? codes[k / 2] & 0x0F : codes[k / 2] >> 4, state));
    return out;
}

void Make(const std::string& folder) {
    // A call rising from 400 Hz to 5.4 kHz in two seconds.
    Write(folder + "/chirp.wav", 2,
          [](double t) { return 0.6 * std::sin(2 * Pi * (400 * t + 1250 * t * t)); });
    // A trill: a 3.2 kHz note warbling at 30 Hz, in twelve bursts a second.
    Write(folder + "/trill.wav", 2, [](double t) {
        const double on = std::fmod(t * 12, 1.0) < 0.5 ? 1 : 0;
        return on * 0.5 * std::sin(2 * Pi * 3200 * t + 4 * std::sin(2 * Pi * 30 * t));
    });
    // Bursts of noise, a tenth of a second each, with pauses.
    std::uint32_t seed = 1;
    Write(folder + "/bursts.wav", 2, [&](double t) {
        seed = seed * 1664525u + 1013904223u;
        const double white = double(std::int32_t(seed >> 8) - (1 << 23)) / double(1 << 23);
        return std::fmod(t, 0.2) < 0.1 ? 0.4 * white : 0.0;
    });
    // A whistle of two notes with sharp onsets, over faint hiss.
    Write(folder + "/whistle.wav", 2, [&](double t) {
        seed = seed * 1664525u + 1013904223u;
        const double hiss = 0.003 * double(std::int32_t(seed >> 8)) / double(1 << 23);
        const double f = std::fmod(t, 0.5) < 0.25 ? 2200 : 2900;
        return hiss + (std::fmod(t, 0.25) < 0.2 ? 0.7 * std::sin(2 * Pi * f * t) : 0.0);
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "make") == 0) {
        Make(argv[2]);
        return 0;
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: adpcm_snr make FOLDER | adpcm_snr NAME INPUT OTHER OTHER_SEARCHED\n");
        return 2;
    }
    const std::vector<std::int16_t> input = ReadShorts(argv[2]);
    std::printf("| %-8s | %6.2f | %6.2f | %6.2f | %6.2f |\n", argv[1],
                Snr(input, Ours(input, AdpcmSearch::Greedy)), Snr(input, Ours(input, AdpcmSearch::Trellis)),
                Snr(input, ReadShorts(argv[3])), Snr(input, ReadShorts(argv[4])));
    return 0;
}
