// Writes the program's two built-in sounds and the sample bank, all synthesised here, in the .tlm
// format: a 512-byte header ("TOLM", data length, sample count, duration in ms, coding) and the data.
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

namespace {

constexpr double Rate = 22050.0;
constexpr double Pi = 3.14159265358979323846;

enum Coding : std::uint8_t { Adpcm = 0, Pcm8 = 1, Pcm16 = 2 };

void PutLe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// IMA ADPCM, high nibble first, as the device decodes it.
const int StepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
const int IndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

std::vector<std::uint8_t> EncodeAdpcm(const std::vector<std::int16_t>& s) {
    std::vector<std::uint8_t> out((s.size() + 1) / 2, 0);
    int predicted = 0, index = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const int step = StepTable[index];
        int diff = s[i] - predicted;
        int nibble = 0;
        if (diff < 0) {
            nibble = 8;
            diff = -diff;
        }
        int delta = step >> 3;
        if (diff >= step) {
            nibble |= 4;
            diff -= step;
            delta += step;
        }
        if (diff >= step >> 1) {
            nibble |= 2;
            diff -= step >> 1;
            delta += step >> 1;
        }
        if (diff >= step >> 2) {
            nibble |= 1;
            delta += step >> 2;
        }
        predicted += (nibble & 8) ? -delta : delta;
        if (predicted > 32767) predicted = 32767;
        if (predicted < -32767) predicted = -32767;
        index += IndexTable[nibble];
        if (index < 0) index = 0;
        if (index > 88) index = 88;
        out[i / 2] |= std::uint8_t(i % 2 == 0 ? nibble << 4 : nibble);
    }
    return out;
}

void WriteTlm(const std::string& path, const std::vector<std::int16_t>& samples, Coding coding) {
    std::vector<std::uint8_t> data;
    switch (coding) {
        case Adpcm:
            data = EncodeAdpcm(samples);
            break;
        case Pcm8:
            for (auto v : samples) data.push_back(std::uint8_t(std::int8_t(v >> 8)));
            break;
        case Pcm16:
            for (auto v : samples) {
                data.push_back(std::uint8_t(v));
                data.push_back(std::uint8_t(std::uint16_t(v) >> 8));
            }
            break;
    }
    std::vector<std::uint8_t> file(512, 0);
    file[0] = 'T';
    file[1] = 'O';
    file[2] = 'L';
    file[3] = 'M';
    PutLe32(file, 4, std::uint32_t(data.size()));
    PutLe32(file, 8, std::uint32_t(samples.size()));
    PutLe32(file, 12, std::uint32_t(std::lround(double(samples.size()) / 22.05)));
    file[16] = coding;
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
    WriteTlm(res + "/ALARMSOUND.tlm", Render(323871, Alarm), Pcm16);
    WriteTlm(res + "/TIMERSOUND.tlm", Render(19962, Timer), Pcm16);

    WriteTlm(samples + "/Утка.tlm", Render(17640, Quack), Adpcm);
    WriteTlm(samples + "/Вальдшнеп.tlm", Render(13230, Woodcock), Adpcm);
    WriteTlm(samples + "/Перепел [2].tlm", Render(9261, Quail), Pcm8);
    WriteTlm(samples + "/Гусь.tlm", Render(15435, Goose), Pcm16);
    WriteTlm(samples + "/#Кряква.tlm", Render(11025, [](double t) { return Quack(t * 1.3) * 0.9; }), Pcm8);
    return 0;
}
