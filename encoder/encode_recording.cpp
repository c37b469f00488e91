#include "encoder/encode_recording.h"

#include <fcntl.h>
#include <sndfile.h>
#include <soxr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "encoder/pending_file.h"

namespace {

// Frames read at once: large enough that the calls into the libraries cost little per frame, small
// enough to stay in the processor's cache.
constexpr std::size_t ChunkFrames = 16384;
constexpr float SilenceLevel = 0.0031622777f;  // -50 dBFS
constexpr double NormalPeak = 0.89125093813;   // -1 dBFS
constexpr double FullScale = 32768.0;          // the 16-bit scale the recording library reads at
constexpr std::uint64_t UnknownLength = 0;
// Bytes of the voice after which their writing out to the disk is started.
constexpr std::uint64_t WriteOutBytes = 1 << 20;

// Why the recording library refused to open a file, in the program's words: what the system says
// about the file first, then the library's verdict on its contents.
std::string OpenFailureReason(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return SystemReason(errno);
    if (S_ISDIR(info.st_mode)) return SystemReason(EISDIR);
    if (!S_ISREG(info.st_mode)) return "это не обычный файл";
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return SystemReason(errno);
    ::close(fd);
    switch (sf_error(nullptr)) {
        case SF_ERR_MALFORMED_FILE:
            return "файл повреждён";
        case SF_ERR_UNSUPPORTED_ENCODING:
            return "такое кодирование звука не поддерживается";
        default:
            return "формат файла не распознан (подходят WAV, FLAC, Ogg Vorbis, Opus и MP3)";
    }
}

// The recording as one channel at the voice rate, read piece by piece.
class MonoRecording {
  public:
    // Returns the operator's message when the file cannot be read as a recording.
    std::optional<std::string> Open(const std::string& path) {
        path_ = path;
        file_ = sf_open(path.c_str(), SFM_READ, &info_);
        if (!file_) return "Не удаётся прочитать звукозапись " + path + ": " + OpenFailureReason(path);
        if (info_.channels <= 0 || info_.samplerate <= 0)
            return "Не удаётся прочитать звукозапись " + path + ": файл повреждён";
        frames_.resize(ChunkFrames * std::size_t(info_.channels));
        mono_.resize(ChunkFrames);
        if (info_.samplerate != int(VoiceSampleRate)) {
            soxr_error_t error = nullptr;
            const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
            const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
            resampler_ = soxr_create(double(info_.samplerate), double(VoiceSampleRate), 1, &error, &io,
                                     &quality, nullptr);
            if (!resampler_) return "Не удаётся преобразовать частоту звукозаписи " + path + ": " + error;
        }
        return std::nullopt;
    }

    ~MonoRecording() {
        if (resampler_) soxr_delete(resampler_);
        if (file_) sf_close(file_);
    }

    // Frames of the recording as its header tells them (an estimate for some formats; 0 if unknown).
    std::uint64_t Frames() const {
        return info_.frames > 0 && info_.frames < SF_COUNT_MAX ? std::uint64_t(info_.frames) : UnknownLength;
    }
    std::uint64_t FramesRead() const { return framesRead_; }
    // Samples at the voice rate the whole recording gives, from its frame count.
    std::uint64_t ExpectedSamples() const {
        return std::uint64_t(std::ceil(double(Frames()) * VoiceSampleRate / double(info_.samplerate)));
    }

    // The next samples at the voice rate, full scale 1.0; empty at the end. Throws the operator's
    // message when the file fails on the way.
    std::span<const float> Next() {
        for (;;) {
            if (ended_) return {};
            const sf_count_t got = sf_readf_float(file_, frames_.data(), sf_count_t(ChunkFrames));
            if (got < 0 || (got == 0 && sf_error(file_) != SF_ERR_NO_ERROR))
                throw std::string("Не удаётся дочитать звукозапись " + path_ + ": файл повреждён");
            framesRead_ += std::uint64_t(got);
            const std::size_t n = std::size_t(got);
            Mix(n);
            if (!resampler_) {
                if (n == 0) ended_ = true;
                return {mono_.data(), n};
            }
            std::span<const float> out = Resample(n);
            if (!out.empty() || ended_) return out;
        }
    }

  private:
    // The mean of the channels of each frame read. One and two channels, the usual ones, get loops of
    // their own that the compiler turns into vector code; the sums and the division are the same.
    void Mix(std::size_t n) {
        const std::size_t channels = std::size_t(info_.channels);
        const float* in = frames_.data();
        float* out = mono_.data();
        if (channels == 1) {
            std::copy_n(in, n, out);
        } else if (channels == 2) {
            for (std::size_t i = 0; i < n; ++i) out[i] = (in[2 * i] + in[2 * i + 1]) / 2.0f;
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                float sum = 0;
                for (std::size_t c = 0; c < channels; ++c) sum += in[i * channels + c];
                out[i] = sum / float(channels);
            }
        }
    }

    std::span<const float> Resample(std::size_t n) {
        const double ratio = double(VoiceSampleRate) / double(info_.samplerate);
        resampled_.resize(std::size_t(double(ChunkFrames) * ratio) + 256);
        std::size_t total = 0;
        std::size_t offered = 0;
        // At the end of the file the resampler gives out what it still holds, in as many calls as that takes.
        for (;;) {
            std::size_t used = 0, made = 0;
            const float* in = n ? mono_.data() + offered : nullptr;
            soxr_process(resampler_, in, n - offered, &used, resampled_.data() + total,
                         resampled_.size() - total, &made);
            offered += used;
            total += made;
            if (n && offered >= n) break;
            if (!n && made == 0) {
                ended_ = true;
                break;
            }
            if (total == resampled_.size()) resampled_.resize(resampled_.size() * 2);
        }
        return {resampled_.data(), total};
    }

    std::string path_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    soxr_t resampler_ = nullptr;
    std::vector<float> frames_, mono_, resampled_;
    std::uint64_t framesRead_ = 0;
    bool ended_ = false;
};

// What the first pass finds: the loudest sample and where the sound begins and ends.
struct Levels {
    float peak = 0;
    std::uint64_t samples = 0;
    std::uint64_t firstLoud = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t lastLoud = 0;
};

struct Cancelled {};

class Progress {
  public:
    Progress(const EncodeProgress& report, std::uint64_t total) : report_(report), total_(total) {}
    void Step(std::uint64_t done) {
        if (report_ && !report_(done_ + done, std::max(total_, done_ + done))) throw Cancelled{};
    }
    void PassDone(std::uint64_t frames) { done_ += frames; }

  private:
    const EncodeProgress& report_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
};

Levels Measure(MonoRecording& recording, Progress& progress) {
    Levels levels;
    for (std::span<const float> chunk = recording.Next(); !chunk.empty(); chunk = recording.Next()) {
        for (const float x : chunk) {
            const float a = std::fabs(x);
            levels.peak = std::max(levels.peak, a);
            if (a >= SilenceLevel) {
                levels.firstLoud = std::min(levels.firstLoud, levels.samples);
                levels.lastLoud = levels.samples;
            }
            ++levels.samples;
        }
        progress.Step(recording.FramesRead());
    }
    progress.PassDone(recording.FramesRead());
    return levels;
}

// The whole number nearest to v, ties to the even one (as the processor rounds by default), with v
// first held within twice the 16-bit range, so that a value beyond it (or not a number, held at the
// top) still counts as beyond. Adding and taking away 1.5 * 2^52 leaves no fraction to a double of
// that size: the same rounding as std::nearbyint, without a call into the library per sample.
inline std::int32_t Nearest(double v) {
    constexpr double Hold = 65536.0;
    constexpr double Rounder = 6755399441055744.0;
    v = v < Hold ? v : Hold;
    v = v > -Hold ? v : -Hold;
    return std::int32_t((v + Rounder) - Rounder);
}

// The 16-bit samples of a piece of the recording at the given gain; returns how many were held at
// full scale.
std::uint64_t ToSamples(std::span<const float> piece, double gain, std::vector<std::int16_t>& samples) {
    samples.resize(piece.size());
    std::uint64_t clipped = 0;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const std::int32_t v = Nearest(double(piece[i]) * gain * FullScale);
        clipped += v > 32767 || v < -32768;
        samples[i] = std::int16_t(std::clamp(v, -32768, 32767));
    }
    return clipped;
}

void Write(std::FILE* out, const std::vector<std::uint8_t>& bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
        throw std::string("Не удаётся записать голос: " + SystemReason(errno));
}

// Asks the system to start writing out to the disk what the file holds so far, without waiting for
// it, so that the flush at the end finds little left. Only a hint: a stream that is no file on a disk
// ignores it, and the errors of the writing show at the flush.
void StartWritingOut(std::FILE* out) {
    if (std::fflush(out) != 0) throw std::string("Не удаётся записать голос: " + SystemReason(errno));
    if (const int fd = ::fileno(out); fd >= 0) (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Codes the samples of one piece and appends the data bytes.
void Code(SampleCoding coding, std::span<const std::int16_t> samples, AdpcmEncoder& adpcm,
          std::vector<std::uint8_t>& bytes) {
    switch (coding) {
        case CodingAdpcm:
            adpcm.Encode(samples, bytes);
            break;
        case CodingPcm8:
            // The player multiplies by 256: the nearest 8-bit value, the top one held at 127.
            for (const std::int16_t s : samples) bytes.push_back(std::uint8_t(std::min((s + 128) >> 8, 127)));
            break;
        case CodingPcm16: {
            const std::size_t at = bytes.size();
            bytes.resize(at + 2 * samples.size());
            for (std::size_t i = 0; i < samples.size(); ++i) {
                bytes[at + 2 * i] = std::uint8_t(samples[i]);
                bytes[at + 2 * i + 1] = std::uint8_t(std::uint16_t(samples[i]) >> 8);
            }
            break;
        }
    }
}

std::string TooLong(const std::string& input) {
    return "Звукозапись " + input + " слишком длинная: голос не уместится в 4 Гбайт звукового файла";
}

}  // namespace

std::string ClippingMessage(const std::string& input, std::uint64_t clippedSamples) {
    if (clippedSamples == 0) return {};
    return "Звукозапись " + input + " перегружена: " + std::to_string(clippedSamples) +
           " отсчетов ограничены по полной шкале";
}

EncodeResult EncodeRecordingInto(const std::string& input, std::FILE* out, const EncodeOptions& options,
                                 const EncodeProgress& report) {
    EncodeResult result;
    try {
        auto recording = std::make_unique<MonoRecording>();
        if (auto error = recording->Open(input)) {
            result.error = *error;
            return result;
        }
        if (!SoundFits(options.coding, recording->ExpectedSamples())) {
            result.error = TooLong(input);
            return result;
        }
        const bool measure = options.normalize || options.trim;
        Progress progress(report, recording->Frames() * (measure ? 2 : 1));

        double gain = 1;
        std::uint64_t first = 0,
                      stop = std::numeric_limits<std::uint64_t>::max();  // the samples kept: [first, stop)
        if (measure) {
            const Levels levels = Measure(*recording, progress);
            if (levels.samples == 0) {
                result.error = "Звукозапись " + input + " пуста";
                return result;
            }
            if (options.trim) {
                if (levels.firstLoud > levels.lastLoud) {
                    result.error = "В звукозаписи " + input + " только тишина (тише −50 дБ)";
                    return result;
                }
                first = levels.firstLoud;
                stop = levels.lastLoud + 1;
            }
            if (options.normalize && levels.peak > 0) gain = NormalPeak / levels.peak;
            recording = std::make_unique<MonoRecording>();
            if (auto error = recording->Open(input)) {
                result.error = *error;
                return result;
            }
        }

        std::array<std::uint8_t, SoundHeaderSize> header{};
        Write(out, {header.begin(), header.end()});
        AdpcmEncoder adpcm(options.search);
        std::vector<std::int16_t> samples;
        std::vector<std::uint8_t> bytes;
        std::uint64_t position = 0, count = 0;
        std::uint64_t written = header.size(), writtenOut = 0;  // and where the writing out last started
        for (std::span<const float> chunk = recording->Next(); !chunk.empty(); chunk = recording->Next()) {
            // The part of the piece that is kept.
            const std::uint64_t end = position + chunk.size();
            const std::uint64_t from = std::clamp(first, position, end);
            const std::uint64_t to = std::clamp(stop, from, end);
            result.clippedSamples += ToSamples(chunk.subspan(from - position, to - from), gain, samples);
            position += chunk.size();
            count += samples.size();
            if (!SoundFits(options.coding, count)) throw TooLong(input);
            bytes.clear();
            Code(options.coding, samples, adpcm, bytes);
            Write(out, bytes);
            written += bytes.size();
            if (written - writtenOut >= WriteOutBytes) {
                StartWritingOut(out);
                writtenOut = written;
            }
            progress.Step(recording->FramesRead());
        }
        bytes.clear();
        if (options.coding == CodingAdpcm) adpcm.Finish(bytes);
        Write(out, bytes);
        if (count == 0) {
            result.error = "Звукозапись " + input + " пуста";
            return result;
        }

        result.header = MakeSoundFileHeader(options.coding, std::uint32_t(count));
        WriteSoundFileHeader(result.header, header);
        if (std::fseek(out, 0, SEEK_SET) != 0)
            throw std::string("Не удаётся записать голос: " + SystemReason(errno));
        Write(out, {header.begin(), header.end()});
        if (std::fflush(out) != 0) throw std::string("Не удаётся записать голос: " + SystemReason(errno));
        result.status = EncodeStatus::Done;
    } catch (const std::string& message) {
        result.error = message;
    } catch (const Cancelled&) {
        result.status = EncodeStatus::Cancelled;
    }
    return result;
}

EncodeResult EncodeRecording(const std::string& input, const std::string& output, bool replace,
                             const EncodeOptions& options, const EncodeProgress& progress) {
    EncodeResult result;
    std::error_code error;
    if (std::filesystem::equivalent(input, output, error)) {
        result.error = "Голос нельзя записать на место самой звукозаписи " + input;
        return result;
    }
    PendingFile file(output);
    if (!file.Stream()) {
        result.error = file.Error();
        return result;
    }
    result = EncodeRecordingInto(input, file.Stream(), options, progress);
    if (result.status != EncodeStatus::Done) return result;
    switch (file.Commit(replace)) {
        case PendingFile::CommitResult::Done:
            break;
        case PendingFile::CommitResult::TargetExists:
            result.status = EncodeStatus::Failed;
            result.error = "Файл " + output + " уже существует";
            break;
        case PendingFile::CommitResult::Failed:
            result.status = EncodeStatus::Failed;
            result.error = file.Error();
            break;
    }
    return result;
}
