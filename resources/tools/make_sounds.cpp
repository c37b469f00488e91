// Writes the program's two built-in sounds and the sample bank, all synthesised here, in the .tlm
// format, through the program's own header writer and ADPCM encoder.
//
//   make_sounds RESOURCE_DIR SAMPLES_DIR
//
// The output is committed; run this again only to change the sounds.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "encoder/adpcm_encoder.h"
#include "voices/sound_header.h"

namespace {

constexpr double Rate = 22050.0;
constexpr double Pi = 3.14159265358979323846;

void WriteTlm(const std::string& path, const std::vector<std::int16_t>& samples, SampleCoding coding) {
    std::vector<std::uint8_t> data;
    switch (coding) {
        case CodingAdpcm:
            data = EncodeAdpcm(samples);
            break;
        case CodingPcm8:
            for (auto v : samples) data.push_back(std::uint8_t(std::int8_t(v >> 8)));
            break;
        case CodingPcm16:
            for (auto v : samples) {
                data.push_back(std::uint8_t(v));
                data.push_back(std::uint8_t(std::uint16_t(v) >> 8));
            }
            break;
    }
    std::vector<std::uint8_t> file(SoundHeaderSize);
    WriteSoundFileHeader(MakeSoundFileHeader(coding, std::uint32_t(samples.size())), file);
    file.insert(file.end(), data.begin(), data.end());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    std::printf("%s: %zu samples, %zu bytes\n", path.c_str(), samples.size(), file.size());
}

using Voice = std::function<double(double t)>;

std::vector<std::int16_t> Render(std::size_t count, const Voice& voice) {
    std::vector<std::int16_t> s(count);
    for (std::size_t i = 0; i < count; ++i) {
        double v = voice(double(i) / Rate);
        v = std::tanh(v);  // soft limit, no clicks from clipping
        s[i] = std::int16_t(std::lround(v * 30000.0));
    }
    return s;
}

// A bell-like tone: a few inharmonic partials with an exponential decay.
double Bell(double t, double f) {
    if (t < 0) return 0;
    const double attack = std::min(1.0, t / 0.004);
    return attack * std::exp(-t * 3.0) *
           (0.6 * std::sin(2 * Pi * f * t) + 0.25 * std::sin(2 * Pi * f * 2.01 * t) * std::exp(-t * 4) +
            0.12 * std::sin(2 * Pi * f * 3.0 * t) * std::exp(-t * 8));
}

// The alarm: a rising four-note chime, repeated, growing a little louder each round.
double Alarm(double t) {
    const double notes[] = {659.25, 783.99, 987.77, 1318.5};  // E5 G5 B5 E6
    const double round = 1.6;
    double v = 0;
    for (int k = 0; k < 10; ++k) {
        const double start = k * round;
        const double gain = 0.5 + 0.05 * k;
        for (int n = 0; n < 4; ++n) v += gain * Bell(t - start - n * 0.18, notes[n]);
    }
    return v * 0.9;
}

// The timer: two short soft beeps.
double Timer(double t) {
    auto beep = [](double u, double f) {
        if (u < 0 || u > 0.3) return 0.0;
        const double env = std::min(1.0, u / 0.01) * std::min(1.0, (0.3 - u) / 0.05);
        return env * (0.7 * std::sin(2 * Pi * f * u) + 0.15 * std::sin(2 * Pi * 2 * f * u));
    };
    return beep(t, 1760.0) + beep(t - 0.45, 1760.0);
}

// Bird-like calls for the sample bank.
double Sweep(double t, double f0, double f1, double len) {
    if (t < 0 || t > len) return 0;
    const double x = t / len;
    const double f = f0 + (f1 - f0) * x;
    const double env = std::sin(Pi * x);
    return env * std::sin(2 * Pi * f * t);
}

double Quack(double t) {  // buzzy, nasal bursts
    double v = 0;
    for (int k = 0; k < 3; ++k) {
        const double u = t - k * 0.28;
        if (u < 0 || u > 0.18) continue;
        const double env = std::sin(Pi * u / 0.18);
        const double f = 420 - 120 * u / 0.18;
        double saw = 0;
        for (int h = 1; h <= 8; ++h) saw += std::sin(2 * Pi * f * h * u) / h;
        v += env * saw * 0.8;
    }
    return v;
}

double Woodcock(double t) {  // two low grunts, then a sharp high whistle
    return 0.8 * Sweep(t, 300, 240, 0.12) + 0.8 * Sweep(t - 0.2, 310, 250, 0.12) +
           0.9 * Sweep(t - 0.45, 4200, 3600, 0.09);
}

double Quail(double t) {  // three clear notes, the first long
    return Sweep(t, 2700, 3000, 0.12) + Sweep(t - 0.2, 2900, 3100, 0.06) + Sweep(t - 0.32, 2900, 3100, 0.06);
}

double Goose(double t) {  // two honks
    double v = 0;
    for (int k = 0; k < 2; ++k) {
        const double u = t - k * 0.4;
        if (u < 0 || u > 0.25) continue;
        const double env = std::sin(Pi * u / 0.25);
        v += env * (std::sin(2 * Pi * 520 * u) + 0.5 * std::sin(2 * Pi * 1040 * u) +
                    0.3 * std::sin(2 * Pi * 1560 * u));
    }
    return v * 0.7;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_sounds RESOURCE_DIR SAMPLES_DIR\n");
        return 2;
    }
    const std::string res = argv[1], samples = argv[2];
    WriteTlm(res + "/ALARMSOUND.tlm", Render(323871, Alarm), CodingPcm16);
    WriteTlm(res + "/TIMERSOUND.tlm", Render(19962, Timer), CodingPcm16);

    WriteTlm(samples + "/Утка.tlm", Render(17640, Quack), CodingAdpcm);
    WriteTlm(samples + "/Вальдшнеп.tlm", Render(13230, Woodcock), CodingAdpcm);
    WriteTlm(samples + "/Перепел [2].tlm", Render(9261, Quail), CodingPcm8);
    WriteTlm(samples + "/Гусь.tlm", Render(15435, Goose), CodingPcm16);
    WriteTlm(samples + "/#Кряква.tlm", Render(11025, [](double t) { return Quack(t * 1.3) * 0.9; }),
             CodingPcm8);
    return 0;
}
