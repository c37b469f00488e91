// The encoder: the new sound file's header, the ADPCM encoder against the player's decoder, and
// recordings of every kind read, mixed, resampled, normalised, trimmed and coded into voices.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "common/bytes.h"
#include "encoder/adpcm_encoder.h"
#include "encoder/encode_recording.h"
#include "player/preview_wave.h"
#include "support/recording_fixture.h"
#include "support/scripted_operator.h"
#include "support/temp_folder.h"

namespace {

// Signals made at this rate match the voice rate, so a recording of them passes through with its
// sample count unchanged: 1001 samples in, 1001 out.
constexpr double Rate = 22050;

// A file that cannot be opened reads as no bytes at all, so a missing voice shows up as a wrong
// size in the caller's check.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The samples the player makes of a voice: the program's own reader, as "zaliv-cli wave" uses it.
std::vector<std::int16_t> PlayerSamples(const std::string& voice) {
    ScriptedOperator op;
    const std::optional<QByteArray> wave = ReadPreviewWave(QString::fromStdString(voice), op);
    // A voice the reader refuses becomes an empty vector, which then fails the caller's comparison
    // of sizes or samples.
    if (!wave) return {};
    return WaveSamples({wave->begin(), wave->end()});
}

// Unpacks count codes, continuing from the state it is given and leaving the final state there, so
// that a test can compare it with the encoder's. The bytes must hold at least (count + 1) / 2
// entries, since nothing here checks the index.
std::vector<std::int16_t> Decode(const std::vector<std::uint8_t>& bytes, std::size_t count,
                                 AdpcmState& state) {
    std::vector<std::int16_t> out;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint8_t b = bytes[k / 2];
        // The first sample of a pair sits in the high half: a byte 0x3A gives code 3, then code
        // 10. With an odd count the low half of the last byte is not decoded.
        out.push_back(DecodeAdpcmNibble(k % 2 ? b & 0x0F : b >> 4, state));
    }
    return out;
}

std::vector<std::int16_t> Quantised(const std::vector<float>& s) {
    std::vector<std::int16_t> q;
    // The clamp comes before the cast because 1.0 scales to 32768, one past the top of 16 bits,
    // and is held at 32767; -1.0 fits exactly as -32768.
    for (float x : s) q.push_back(std::int16_t(std::lround(std::clamp(x * 32768.0f, -32768.0f, 32767.0f))));
    return q;
}

// Synthetic calls: a rising chirp, a trill (a tone switched on and off 12 times a second), noise
// bursts, and a two-tone whistle with a sharp onset.
std::vector<float> Chirp(std::size_t n) {
    return Signal(n, [](std::size_t i) {
        const double t = double(i) / Rate;
        // The phase 400t + 2500t² gives a frequency of 400 + 5000t Hz: 400 at the start, 5400
        // after one second. Past 2.125 seconds it exceeds half the rate and folds back, so the
        // long signals keep sweeping the whole band.
        return float(0.6 * std::sin(2 * 3.14159265358979 * (400 * t + 2500 * t * t)));
    });
}
std::vector<float> Trill(std::size_t n) {
    return Signal(n, [](std::size_t i) {
        const double t = double(i) / Rate;
        // One on-off period is 1837.5 samples. The sine runs on the overall index and not on the
        // start of each burst, so the bursts begin at differing phases, some of them with a jump.
        return std::fmod(t * 12, 1.0) < 0.5 ? Sine(i, 3200, Rate, 0.5) : 0.0f;
    });
}
std::vector<float> NoiseBursts(std::size_t n) {
    // A fixed seed makes the noise the same in every run, which the error floors below depend on.
    std::uint32_t seed = 12345;
    return Signal(n, [&](std::size_t i) {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits give 0 to 2^24 - 1, shifted and scaled to -1 up to just below 1. The
        // low bits of such a generator repeat after short periods, hence the shift.
        const float white = float(std::int32_t(seed >> 8) - (1 << 23)) / float(1 << 23);
        // Bursts and silences of 2205 samples, a tenth of a second each. The generator is stepped
        // during the silences too.
        return (i / 2205) % 2 == 0 ? 0.4f * white : 0.0f;
    });
}

struct Recording {
    std::string path;
    EncodeResult result;
};

}  // namespace

TEST(SoundHeader, NewHeaderFieldsByCoding) {
    struct Case {
        SampleCoding coding;
        std::uint32_t samples;
        std::uint32_t dataLength;
        std::int32_t durationMs;
    };
    // The ADPCM length rounds up to whole bytes (11 samples take 6), and the duration rounds to
    // the nearest millisecond: 11 samples are 0.499 ms and give 0, 12 are 0.544 ms and give 1. The
    // last case needs wide arithmetic, because both samples + 1 and samples * 1000 would wrap in
    // 32 bits.
    const Case cases[] = {
        {CodingAdpcm, 0, 0, 0},           {CodingAdpcm, 1, 1, 0},
        {CodingAdpcm, 11, 6, 0},          {CodingAdpcm, 12, 6, 1},
        {CodingAdpcm, 1001, 501, 45},     {CodingPcm8, 1001, 1001, 45},
        {CodingPcm16, 1001, 2002, 45},    {CodingPcm16, 323871, 647742, 14688},
        {CodingPcm16, 19962, 39924, 905}, {CodingAdpcm, 4294967295u, 2147483648u, 194783097},
    };
    for (const Case& c : cases) {
        const SoundFileHeader h = MakeSoundFileHeader(c.coding, c.samples);
        EXPECT_TRUE(h.HasMagic());
        EXPECT_EQ(h.dataLength, c.dataLength) << c.samples;
        EXPECT_EQ(h.sampleCount, c.samples);
        EXPECT_EQ(h.durationMs, c.durationMs) << c.samples;
        EXPECT_EQ(h.coding, c.coding);
    }
    // Two bytes a sample make 4294967294 bytes here, which the 32-bit length field holds; one
    // sample more makes exactly 2^32.
    EXPECT_TRUE(SoundFits(CodingPcm16, 2147483647u));
    EXPECT_FALSE(SoundFits(CodingPcm16, 2147483648u));
    // For ADPCM the limit is the sample count field, not the data length, which is only half as
    // large.
    EXPECT_TRUE(SoundFits(CodingAdpcm, 4294967295u));
    EXPECT_FALSE(SoundFits(CodingAdpcm, 4294967296u));
    EXPECT_FALSE(SoundFits(CodingPcm8, 4294967296u));
}

TEST(AdpcmEncoder, CodesDecodeToTheEncodersOwnStateWhateverThePiecesAndThreads) {
    // Seventeen searched segments of 16384 samples (the last one short), given in uneven pieces, on one
    // thread, on two (eight segments held at once, so the oldest are handed out while the rest are
    // searched) and on more threads than segments.
    const std::vector<std::int16_t> x = Quantised(Chirp(4 * 65536 + 1001));
    struct Case {
        AdpcmSearch search;
        unsigned threads;
    };
    const Case cases[] = {{AdpcmSearch::Greedy, 1},
                          {AdpcmSearch::Trellis, 1},
                          {AdpcmSearch::Trellis, 2},
                          {AdpcmSearch::Trellis, 24}};
    for (const Case& c : cases) {
        // The one-call encoding is the reference that the piecewise, threaded runs must equal byte
        // for byte.
        const std::vector<std::uint8_t> whole = EncodeAdpcm(x, c.search);
        AdpcmEncoder encoder(c.search, c.threads);
        std::vector<std::uint8_t> pieces;
        std::span<const std::int16_t> rest(x);
        // The first and third pieces end on an odd total (1 and 65543 samples), so half a byte has
        // to be carried into the next call. The sizes add up to 205546, and the remaining 57599
        // samples follow after the loop.
        for (std::size_t size : {1u, 7u, 65535u, 3u, 140000u}) {
            encoder.Encode(rest.first(size), pieces);
            rest = rest.subspan(size);
        }
        encoder.Encode(rest, pieces);
        // Finish hands out whatever is still held, including the short last segment and the
        // half-filled last byte. The size and the final state are compared after it for that
        // reason.
        encoder.Finish(pieces);
        EXPECT_EQ(pieces, whole) << c.threads << " threads: the pieces and the threads change nothing";
        // An assertion that ends the test, because Decode indexes the bytes by the sample count
        // and would run past the end of a short result.
        ASSERT_EQ(pieces.size(), (x.size() + 1) / 2);
        AdpcmState decoded;
        const std::vector<std::int16_t> y = Decode(pieces, x.size(), decoded);
        // Each code is read relative to the prediction and step size left by the codes before it,
        // so encoder and decoder must agree on both at the end as well.
        EXPECT_EQ(decoded.predicted, encoder.State().predicted);
        EXPECT_EQ(decoded.stepIndex, encoder.State().stepIndex);
        EXPECT_GT(SnrDb(x, y), 15.0) << "every segment decodes in its place (a misplaced one gives 0 dB)";
    }
}

TEST(AdpcmEncoder, StopsMidwayWithoutHandingOut) {
    // A recording given up half way (a cancel, a failed write): the encoder is dropped with segments
    // queued and being searched, and its workers stop without touching what is gone.
    const std::vector<std::int16_t> x = Quantised(Chirp(40 * 16384));
    for (const unsigned threads : {1u, 3u}) {
        std::vector<std::uint8_t> out;
        {
            // The inner block destroys the encoder without Finish. The output vector is declared
            // outside it, so it outlives the workers and can be examined once they have stopped.
            AdpcmEncoder encoder(AdpcmSearch::Trellis, threads);
            encoder.Encode(x, out);
        }
        EXPECT_LE(out.size(), x.size() / 2) << threads;
        // A full segment of 16384 samples packs into 8192 bytes, so any other remainder would mean
        // part of a segment got out.
        EXPECT_EQ(out.size() % 8192, 0u) << "only whole segments are handed out";
    }
}

TEST(AdpcmEncoder, SearchFollowsTheDecoderAndBeatsGreedyOnRandomSignals) {
    // Signals that the search has to carry across segment boundaries (3 of them, each joined to the
    // codes before it): noise at full scale that the limits clip, a random walk, rare spikes over
    // silence, and noise whose level jumps every 1000 samples.
    std::uint32_t seed = 12345;
    // The seed is shared by all the cases and runs on from one to the next, so reordering the
    // cases changes their signals.
    const auto random = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return std::int32_t(seed >> 16) - 32768;  // -32768 .. 32767
    };
    struct Case {
        const char* name;
        std::function<std::int16_t(std::size_t)> sample;
    };
    // Kept outside the lambda so that each sample builds on the last.
    std::int32_t walk = 0;
    const Case cases[] = {
        {"full-scale noise", [&](std::size_t) { return std::int16_t(random()); }},
        {"random walk",
         [&](std::size_t) {
             // A step lies between -512 and 511, and the clamp keeps the walk within 16 bits so
             // that the cast cannot wrap it round.
             walk = std::clamp(walk + random() / 64, -32768, 32767);
             return std::int16_t(walk);
         }},
        {"spikes", [&](std::size_t i) { return std::int16_t(i % 997 == 0 ? random() : 0); }},
        {"level jumps", [&](std::size_t i) { return std::int16_t(random() >> (i / 1000 % 12)); }},
    };
    for (const Case& c : cases) {
        std::vector<std::int16_t> x;
        // The signal is stored once and given to both searches, because calling the sample
        // function again would draw new random numbers and make the errors incomparable.
        for (std::size_t i = 0; i < 3 * 16384 + 777; ++i) x.push_back(c.sample(i));
        double greedyError = 0, searchedError = 0;
        for (const AdpcmSearch search : {AdpcmSearch::Greedy, AdpcmSearch::Trellis}) {
            AdpcmEncoder encoder(search, 3);
            std::vector<std::uint8_t> bytes;
            encoder.Encode(x, bytes);
            encoder.Finish(bytes);
            ASSERT_EQ(bytes.size(), (x.size() + 1) / 2) << c.name;
            AdpcmState decoded;
            const std::vector<std::int16_t> y = Decode(bytes, x.size(), decoded);
            EXPECT_EQ(decoded.predicted, encoder.State().predicted) << c.name;
            EXPECT_EQ(decoded.stepIndex, encoder.State().stepIndex) << c.name;
            double error = 0;
            // One factor is a double because the square can overflow an int: a difference of 65535
            // squared is about 4.29 thousand million.
            for (std::size_t i = 0; i < x.size(); ++i) error += double(x[i] - y[i]) * (x[i] - y[i]);
            (search == AdpcmSearch::Greedy ? greedyError : searchedError) = error;
        }
        EXPECT_LT(searchedError, greedyError) << c.name;
        if (AdpcmWideSearchAvailable()) {
            // The search eight paths at a time against the one path by path: the same codes.
            const std::vector<std::uint8_t> wide = EncodeAdpcm(x);
            // The switch outlasts this call, so it is turned back on straight after the narrow
            // run, before the comparison, and later encodings use the wide search again.
            UseAdpcmWideSearch(false);
            const std::vector<std::uint8_t> narrow = EncodeAdpcm(x);
            UseAdpcmWideSearch(true);
            EXPECT_EQ(wide, narrow) << c.name;
        }
    }
}

TEST(AdpcmEncoder, OddCountEndsInAHighHalf) {
    const std::vector<std::int16_t> x = {1000, -1000, 500};
    for (const AdpcmSearch search : {AdpcmSearch::Greedy, AdpcmSearch::Trellis}) {
        const std::vector<std::uint8_t> bytes = EncodeAdpcm(x, search);
        ASSERT_EQ(bytes.size(), 2u);
        // Three codes fill one byte and the high half of the second; the unused low half must be
        // zero, so that the same input gives the same bytes.
        EXPECT_EQ(bytes[1] & 0x0F, 0);
    }
    // No samples give no bytes at all, not a padding byte.
    EXPECT_TRUE(EncodeAdpcm({}).empty());
}

TEST(AdpcmEncoder, SearchLowersTheErrorOfCalls) {
    struct Case {
        const char* name;
        std::vector<float> signal;
        double greedyFloor;  // dB, a little below what the greedy encoder reaches
    };
    const Case cases[] = {
        {"chirp", Chirp(22050), 20.5}, {"trill", Trill(22050), 17.0}, {"noise", NoiseBursts(22050), 14.0}};
    for (const Case& c : cases) {
        const std::vector<std::int16_t> x = Quantised(c.signal);
        // Each decoding starts from a fresh state of its own; sharing one would begin the second
        // from where the first ended.
        AdpcmState greedyState, searchState;
        const double greedy = SnrDb(x, Decode(EncodeAdpcm(x, AdpcmSearch::Greedy), x.size(), greedyState));
        const double searched = SnrDb(x, Decode(EncodeAdpcm(x, AdpcmSearch::Trellis), x.size(), searchState));
        // The floor guards the baseline: without it, a greedy encoder that had become worse would
        // make the next check easier to pass.
        EXPECT_GT(greedy, c.greedyFloor) << c.name;
        // 0.3 dB means about 7% less error power than the greedy codes leave.
        EXPECT_GT(searched, greedy + 0.3) << c.name;
    }
}

TEST(AdpcmEncoder, FullScaleSquareHoldsTheLimitsWithoutWrapping) {
    std::vector<std::int16_t> x;
    // Half periods of 50 samples swing between the two ends of the 16-bit range, the largest jump
    // a signal can make.
    for (int i = 0; i < 2000; ++i) x.push_back((i / 50) % 2 ? -32768 : 32767);
    AdpcmState state;
    const std::vector<std::int16_t> y = Decode(EncodeAdpcm(x), x.size(), state);
    // The first full period is left out, since the step size starts small and needs time to reach
    // such jumps. Later, the first 10 samples of each half period are skipped while the decoded
    // signal crosses over.
    for (std::size_t i = 100; i < x.size(); ++i) {
        // After the step size has grown, every half period stays on its own side.
        if (i % 50 < 10) continue;
        // A prediction that wrapped past full scale would come out with the opposite sign, which
        // is what this comparison catches.
        EXPECT_EQ(y[i] > 0, x[i] > 0) << i;
    }
    // The input reaches -32768, yet the decoded signal stops at -32767: the limits lie
    // symmetrically about zero.
    EXPECT_EQ(*std::max_element(y.begin(), y.end()), 32767);
    EXPECT_EQ(*std::min_element(y.begin(), y.end()), -32767);
}

// Every test gets a new fixture and with it an empty folder, so file names can repeat between
// tests and a listing shows just that test's files.
class EncodeRecordingTest : public ::testing::Test {
  protected:
    std::string Make(const std::string& name, int format, int rate, int channels,
                     const std::vector<float>& s) {
        const std::string path = dir / name;
        // An EXPECT rather than an ASSERT, because an ASSERT returns without a value and this
        // method has to return the path. Asked with a null handle, libsndfile tells why the last
        // open failed.
        EXPECT_TRUE(WriteRecording(path, format, rate, channels, s)) << name << ": " << sf_strerror(nullptr);
        return path;
    }
    // The false refuses an output that already exists, so each call within a test needs a new
    // name; a test that wants to overwrite calls EncodeRecording itself.
    EncodeResult Encode(const std::string& input, const std::string& output, EncodeOptions options = {}) {
        return EncodeRecording(input, output, false, options);
    }
    // Directory order is unspecified, so the names are sorted to make two listings comparable.
    // Names starting with a dot are included, so a hidden temporary file would be noticed.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    TempFolder dir;
};

TEST_F(EncodeRecordingTest, HeaderOfAKnownInput) {
    const std::string input = Make("a.wav", WavPcm16, 22050, 1,
                                   Signal(1001, [](std::size_t i) { return Sine(i, 500, Rate, 0.5); }));
    const EncodeResult r = Encode(input, dir / "a.tlm");
    ASSERT_EQ(r.status, EncodeStatus::Done) << r.error;
    const std::vector<std::uint8_t> bytes = FileBytes(dir / "a.tlm");
    ASSERT_EQ(bytes.size(), 512u + 501u);
    const std::vector<std::uint8_t> head(bytes.begin(), bytes.begin() + 17);
    // After the four letters come three little-endian fields and the coding byte: 0x01F5 is 501
    // bytes of data, 0x03E9 is 1001 samples, 0x2D is 45 ms, and the last 0 is ADPCM.
    EXPECT_EQ(head, (std::vector<std::uint8_t>{'T', 'O', 'L', 'M', 0xF5, 0x01, 0, 0, 0xE9, 0x03, 0, 0, 0x2D,
                                               0, 0, 0, 0}));
    EXPECT_TRUE(std::all_of(bytes.begin() + 17, bytes.begin() + 512, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(r.clippedSamples, 0u);
}

TEST_F(EncodeRecordingTest, RoundTripsThroughThePlayerPerCoding) {
    const std::vector<float> s = Signal(5000, [](std::size_t i) { return Sine(i, 700, Rate, 0.7); });
    const std::string input = Make("in.wav", WavPcm16, 22050, 1, s);
    // Read back from the file and not taken from the floats, so rounding done while writing the
    // input is not held against the encoder.
    const std::vector<std::int16_t> original = RecordingShorts(input);
    struct Case {
        SampleCoding coding;
        int tolerance;  // the largest difference of one sample; -1: judged by the error as a whole
    };
    // 16-bit samples must return exactly. Eight bits leave steps of 256, so a sample may be off by
    // up to 255. ADPCM errors vary with the step size, so there the ratio of signal to error is
    // judged.
    for (const Case c : {Case{CodingPcm16, 0}, Case{CodingPcm8, 255}, Case{CodingAdpcm, -1}}) {
        const std::string voice = dir / (std::string("v") + std::to_string(c.coding) + ".tlm");
        EncodeOptions options;
        options.coding = c.coding;
        const EncodeResult r = Encode(input, voice, options);
        ASSERT_EQ(r.status, EncodeStatus::Done) << r.error;
        const std::vector<std::int16_t> played = PlayerSamples(voice);
        ASSERT_EQ(played.size(), original.size()) << int(c.coding);
        if (c.tolerance < 0) {
            EXPECT_GT(SnrDb(original, played), 25.0);
            continue;
        }
        int worst = 0;
        for (std::size_t i = 0; i < original.size(); ++i)
            worst = std::max(worst, std::abs(original[i] - played[i]));
        EXPECT_LE(worst, c.tolerance) << int(c.coding);
    }
}

TEST_F(EncodeRecordingTest, FormatsRatesAndChannelsBecomeOneChannelAtTheVoiceRate) {
    struct Case {
        const char* name;
        int format;
        int rate;
        int channels;
        std::uint32_t samples;  // expected; 0 where the format pads its frames
    };
    const Case cases[] = {
        {"stereo48k.flac", Flac16, 48000, 2, 22050}, {"mono8k.wav", WavPcm16, 8000, 1, 22050},
        {"stereo44k.mp3", Mp3, 44100, 2, 0},         {"mono32k.ogg", OggVorbis, 32000, 1, 0},
        {"six.wav", WavFloat, 96000, 6, 22050},
    };
    for (const Case& c : cases) {
        // One second of 440 Hz at half scale in every channel.
        std::vector<float> s;
        // Samples are interleaved by frame. Equal channels must keep their level when mixed: a
        // plain sum of the six would reach three times full scale and clip.
        for (int i = 0; i < c.rate; ++i)
            for (int ch = 0; ch < c.channels; ++ch) s.push_back(Sine(std::size_t(i), 440, c.rate, 0.5));
        const std::string input = Make(c.name, c.format, c.rate, c.channels, s);
        EncodeOptions options;
        options.coding = CodingPcm16;
        const EncodeResult r = Encode(input, input + ".tlm", options);
        ASSERT_EQ(r.status, EncodeStatus::Done) << c.name << ": " << r.error;
        const std::vector<std::int16_t> y = PlayerSamples(input + ".tlm");
        if (c.samples) {
            EXPECT_EQ(r.header.sampleCount, c.samples) << c.name;
        } else {
            EXPECT_NEAR(double(r.header.sampleCount), 22050.0, 2500.0) << c.name;
        }
        // The tone itself: 880 zero crossings a second, and the power of a sine of half scale.
        int crossings = 0;
        double power = 0;
        // The ends are left out, where codec padding and the resampler's edges would disturb the
        // tone; 18000 samples from the middle remain.
        for (std::size_t i = 2000; i < 20000; ++i) {
            crossings += (y[i - 1] < 0) != (y[i] < 0);
            power += double(y[i]) * y[i];
        }
        // The expected count is 718, and 8 either way is about 1%, enough to expose a wrong rate
        // or pitch.
        EXPECT_NEAR(crossings, 880 * 18000 / 22050, 8) << c.name;
        // A sine of half scale has a root mean square of about 11585, so 600 allows roughly 5% for
        // lossy formats and filtering.
        EXPECT_NEAR(std::sqrt(power / 18000), 0.5 / std::sqrt(2) * 32768, 600) << c.name;
    }
}

TEST_F(EncodeRecordingTest, ChannelsAreMixedNotPicked) {
    std::vector<float> s;
    for (std::size_t i = 0; i < 22050; ++i) {
        s.push_back(Sine(i, 440, Rate, 0.5));
        // The second channel is the exact negative of the first, so their mean is zero in each
        // frame, while picking either one would leave an audible tone.
        s.push_back(-Sine(i, 440, Rate, 0.5));
    }
    EncodeOptions options;
    options.coding = CodingPcm16;
    ASSERT_EQ(Encode(Make("opposed.wav", WavFloat, 22050, 2, s), dir / "o.tlm", options).status,
              EncodeStatus::Done);
    const std::vector<std::int16_t> y = PlayerSamples(dir / "o.tlm");
    EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](std::int16_t v) { return v == 0; }));
}

TEST_F(EncodeRecordingTest, ClippingIsCountedAndHeldAtFullScale) {
    const std::vector<float> s = Signal(2205, [](std::size_t i) { return Sine(i, 100, Rate, 1.5); });
    std::uint64_t beyond = 0;
    // The bounds lie half a step past full scale because rounding comes first: 32767.4 still
    // rounds to 32767 and does not count as clipped.
    for (float x : s) beyond += x * 32768.0f > 32767.5f || x * 32768.0f < -32768.5f;
    EncodeOptions options;
    options.coding = CodingPcm16;
    // The float format keeps values beyond 1.0; an integer recording would have clipped them
    // before the encoder saw them.
    const EncodeResult r = Encode(Make("loud.wav", WavFloat, 22050, 1, s), dir / "l.tlm", options);
    ASSERT_EQ(r.status, EncodeStatus::Done) << r.error;
    EXPECT_EQ(r.clippedSamples, beyond);
    EXPECT_GT(beyond, 500u);
    const std::vector<std::int16_t> y = PlayerSamples(dir / "l.tlm");
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] >= 1.0f) {
            EXPECT_EQ(y[i], 32767) << i;
        }
        if (s[i] <= -1.0f) {
            EXPECT_EQ(y[i], -32768) << i;
        }
    }
    // A float file may hold what is no sample at all: infinities are held at their side, not a number at
    // the top, and each is counted.
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> odd = {0.5f, std::numeric_limits<float>::quiet_NaN(), inf, -inf, 0.25f};
    const EncodeResult o = Encode(Make("odd.wav", WavFloat, 22050, 1, odd), dir / "o.tlm", options);
    ASSERT_EQ(o.status, EncodeStatus::Done) << o.error;
    EXPECT_EQ(o.clippedSamples, 3u);
    // The ordinary neighbours, 0.5 and 0.25, come through as 16384 and 8192, so one bad value does
    // not spread to the samples beside it.
    EXPECT_EQ(PlayerSamples(dir / "o.tlm"), (std::vector<std::int16_t>{16384, 32767, 32767, -32768, 8192}));
    EXPECT_EQ(ClippingMessage("loud.wav", 7),
              "Звукозапись loud.wav перегружена: 7 отсчетов ограничены по полной шкале");
    EXPECT_EQ(ClippingMessage("loud.wav", 0), "");
}

TEST_F(EncodeRecordingTest, NormaliseAndTrim) {
    // Half a second of quiet hiss (below -50 dBFS), a fifth of a second of tone at a tenth of full
    // scale, half a second of hiss again.
    const std::vector<float> s = Signal(26019, [](std::size_t i) {
        // The tone is 4410 samples, exactly 200 periods, so its last sample, 15434, is not a zero
        // and still lies above the threshold.
        if (i >= 11025 && i < 15435) return Sine(i - 11025, 1000, Rate, 0.1);
        // 0.002 is about -54 dBFS. The gain that lifts the tone to its peak is near 9 and would
        // raise the hiss to about -35, so trimming has to judge the level before the gain.
        return (i % 2 ? 0.002f : -0.002f);
    });
    const std::string input = Make("quiet.wav", WavFloat, 22050, 1, s);
    EncodeOptions options;
    options.coding = CodingPcm16;
    options.normalize = true;
    options.trim = true;
    const EncodeResult r = Encode(input, dir / "n.tlm", options);
    ASSERT_EQ(r.status, EncodeStatus::Done) << r.error;
    // The tone starts at 0 and its first sample above -50 dBFS is the next one.
    EXPECT_EQ(r.header.sampleCount, 15434u - 11026u + 1u);
    const std::vector<std::int16_t> y = PlayerSamples(dir / "n.tlm");
    const auto [low, high] = std::minmax_element(y.begin(), y.end());
    // -1 dBFS is 32768 * 10^(-1/20), about 29204.5. The larger of the two sides is taken, as the
    // peak may be negative.
    EXPECT_NEAR(std::max(-int(*low), int(*high)), 29205, 1) << "the peak at -1 dBFS";
}

TEST_F(EncodeRecordingTest, RefusalsSayWhyAndLeaveNothing) {
    const std::string silence = Make("silence.wav", WavPcm16, 44100, 2, std::vector<float>(44100 * 2, 0.0f));
    const std::string empty = Make("empty.wav", WavPcm16, 22050, 1, {});
    // The name ends in .wav but the content is text, so this shows that the content decides
    // whether a file is recognised.
    const std::string text = dir.Write("notes.wav", "not a recording at all\n");
    EncodeOptions trim;
    trim.trim = true;
    struct Case {
        std::string input;
        EncodeOptions options;
        std::string message;
    };
    const Case cases[] = {
        {silence, trim, "В звукозаписи " + silence + " только тишина (тише −50 дБ)"},
        {empty, {}, "Звукозапись " + empty + " пуста"},
        {text,
         {},
         "Не удаётся прочитать звукозапись " + text +
             ": формат файла не распознан (подходят WAV, FLAC, Ogg Vorbis, Opus и MP3)"},
        {dir / "missing.flac",
         {},
         "Не удаётся прочитать звукозапись " + (dir / "missing.flac") + ": нет такого файла или папки"},
    };
    // Taken once the inputs exist, so any difference afterwards comes from the encoding.
    const std::vector<std::string> before = Files();
    for (const Case& c : cases) {
        const EncodeResult r = Encode(c.input, dir / "out.tlm", c.options);
        EXPECT_EQ(r.status, EncodeStatus::Failed);
        EXPECT_EQ(r.error, c.message);
        EXPECT_EQ(Files(), before) << "no voice and no temporary file left";
    }
    const std::string nowhere = dir / "no-such-folder/out.tlm";
    // Without trimming, silence is a valid recording, so the only thing left to fail is the
    // missing output folder.
    const EncodeResult r = Encode(silence, nowhere);
    EXPECT_EQ(r.status, EncodeStatus::Failed);
    EXPECT_EQ(r.error, "Не удаётся создать файл " + nowhere + ": нет такого файла или папки");
}

TEST_F(EncodeRecordingTest, TooLongForTheSizeFieldsIsRefusedBeforeReading) {
    // An 8-bit recording of 2^32 - 256 samples, as a sparse file: 16-bit samples of it do not fit.
    const std::string path = dir / "huge.wav";
    // The RIFF size, n + 36, still fits 32 bits, so the header is a valid one. As 16-bit samples
    // the same recording would need twice n bytes.
    const std::uint32_t n = 0xFFFFFF00u;
    std::vector<std::uint8_t> head(44);
    std::memcpy(head.data(), "RIFF", 4);
    PutLe32(head.data() + 4, n + 36);
    std::memcpy(head.data() + 8, "WAVEfmt ", 8);
    PutLe32(head.data() + 16, 16);
    PutLe16(head.data() + 20, 1);
    PutLe16(head.data() + 22, 1);
    PutLe32(head.data() + 24, 22050);
    PutLe32(head.data() + 28, 22050);
    PutLe16(head.data() + 32, 1);
    PutLe16(head.data() + 34, 8);
    std::memcpy(head.data() + 36, "data", 4);
    PutLe32(head.data() + 40, n);
    // The temporary stream closes at the end of this statement, so the header is in the file
    // before truncate extends it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(head.data()), 44);
    // Extending leaves a hole that reads as zeros, so nearly 4 GiB of samples need hardly any disk
    // space where the file system supports sparse files.
    ASSERT_EQ(::truncate(path.c_str(), off_t(44) + n), 0);
    EncodeOptions options;
    options.coding = CodingPcm16;
    const EncodeResult r = Encode(path, dir / "h.tlm", options);
    EXPECT_EQ(r.status, EncodeStatus::Failed);
    EXPECT_EQ(r.error,
              "Звукозапись " + path + " слишком длинная: голос не уместится в 4 Гбайт звукового файла");
    EXPECT_FALSE(std::filesystem::exists(dir / "h.tlm"));
}

TEST_F(EncodeRecordingTest, ExistingOutputAndCancellation) {
    const std::string input = Make("call.wav", WavPcm16, 44100, 1, Chirp(44100));
    const std::string voice = dir.Write("call.tlm", "an older voice");
    EncodeResult r = Encode(input, voice);
    EXPECT_EQ(r.status, EncodeStatus::Failed);
    EXPECT_EQ(r.error, "Файл " + voice + " уже существует");
    // Still the 14 bytes of the older text: the refusal came before the file was touched.
    EXPECT_EQ(FileBytes(voice).size(), 14u);

    std::uint64_t lastDone = 0, lastTotal = 0;
    EncodeOptions twoPasses;
    twoPasses.normalize = true;
    r = EncodeRecording(input, voice, true, twoPasses, [&](std::uint64_t done, std::uint64_t total) {
        // Progress must not fall back, not even where the second pass begins.
        EXPECT_GE(done, lastDone);
        lastDone = done;
        lastTotal = total;
        return true;
    });
    EXPECT_EQ(r.status, EncodeStatus::Done) << r.error;
    // Normalising reads the recording twice, first for the peak and then to code it, and progress
    // counts input samples over both passes: 88200, not the 22050 of the voice.
    EXPECT_EQ(lastDone, 2u * 44100u);
    EXPECT_EQ(lastTotal, 2u * 44100u);
    EXPECT_EQ(FileBytes(voice).size(), 512u + 11025u);

    const std::vector<std::string> before = Files();
    int calls = 0;
    // Two steps are allowed and the third returns false, so the cancel arrives while the work is
    // under way.
    r = EncodeRecording(input, dir / "cancelled.tlm", false, {},
                        [&](std::uint64_t, std::uint64_t) { return ++calls < 3; });
    EXPECT_EQ(r.status, EncodeStatus::Cancelled);
    EXPECT_EQ(Files(), before);
}
