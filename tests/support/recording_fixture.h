#pragma once
// Recordings made on the spot for the encoder's tests: any format the recording library writes, any
// rate and channel count, samples given at full scale 1.0.

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr int WavPcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
inline constexpr int WavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
inline constexpr int Flac16 = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
inline constexpr int Mp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
inline constexpr int OggVorbis = SF_FORMAT_OGG | SF_FORMAT_VORBIS;

// Writes frames * channels interleaved samples; returns false when the library refuses.
inline bool WriteRecording(const std::string& path, int format, int rate, int channels,
                           const std::vector<float>& interleaved) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    const sf_count_t frames = sf_count_t(interleaved.size()) / channels;
    const bool ok = sf_writef_float(f, interleaved.data(), frames) == frames;
    return sf_close(f) == 0 && ok;
}

// The 16-bit samples of a one-channel recording as the file holds them.
inline std::vector<std::int16_t> RecordingShorts(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<std::int16_t> s(std::size_t(info.frames) * std::size_t(info.channels));
    s.resize(std::size_t(sf_read_short(f, s.data(), sf_count_t(s.size()))));
    sf_close(f);
    return s;
}

// frames samples of one channel: value(i) for i = 0 .. frames - 1.
inline std::vector<float> Signal(std::size_t frames, const std::function<float(std::size_t)>& value) {
    std::vector<float> s(frames);
    for (std::size_t i = 0; i < frames; ++i) s[i] = value(i);
    return s;
}

inline float Sine(std::size_t i, double frequency, double rate, double amplitude) {
    return float(amplitude * std::sin(2 * 3.14159265358979323846 * frequency * double(i) / rate));
}

// The 16-bit samples of a preview wave (behind its 44-byte header).
inline std::vector<std::int16_t> WaveSamples(const std::vector<std::uint8_t>& wave) {
    std::vector<std::int16_t> s;
    for (std::size_t i = 44; i + 1 < wave.size(); i += 2)
        s.push_back(std::int16_t(std::uint16_t(wave[i] | (wave[i + 1] << 8))));
    return s;
}

// Signal-to-noise ratio of decoded against original, in dB.
inline double SnrDb(const std::vector<std::int16_t>& original, const std::vector<std::int16_t>& decoded) {
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < original.size() && i < decoded.size(); ++i) {
        signal += double(original[i]) * original[i];
        const double d = double(original[i]) - decoded[i];
        noise += d * d;
    }
    return 10 * std::log10(signal / noise);
}
