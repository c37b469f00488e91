#include "encoder/adpcm_encoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

// Samples per searched segment (three seconds) and paths kept through it. Each segment but the last must
// end on the greedy path; over a segment this long the best paths mostly join it, so the constraint
// costs little, and a call of a few seconds is one segment searched without it. More paths gain little
// for the time they take.
constexpr std::size_t SegmentSamples = 65536;
constexpr int Paths = 8;
// Magnitudes tried on either side of the nearest one.
constexpr int Spread = 1;

// The decoder's difference for each step index and code magnitude (bits 0 to 2), taken from the
// decoder itself: from the lowest sample no magnitude reaches the upper limit, so nothing is clamped.
struct DiffTable {
    std::array<std::array<std::int32_t, 8>, AdpcmMaxStepIndex + 1> diff{};
    constexpr DiffTable() {
        for (int index = 0; index <= AdpcmMaxStepIndex; ++index)
            for (int m = 0; m < 8; ++m) {
                AdpcmState s{std::int16_t(-AdpcmSampleLimit), std::int8_t(index)};
                diff[std::size_t(index)][std::size_t(m)] =
                    DecodeAdpcmNibble(std::uint8_t(m), s) + AdpcmSampleLimit;
            }
    }
};
constexpr DiffTable Diffs;

struct Step {
    std::int32_t predicted;
    std::int32_t index;
    bool operator==(const Step&) const = default;
};

// What the decoder does with a code from a state, the same as DecodeAdpcmNibble.
inline Step Next(Step s, int code) {
    const std::int32_t d = Diffs.diff[std::size_t(s.index)][std::size_t(code & 7)];
    const std::int32_t p =
        std::clamp((code & 8) ? s.predicted - d : s.predicted + d, -AdpcmSampleLimit, AdpcmSampleLimit);
    return {p, std::clamp(s.index + AdpcmIndexTable[std::size_t(code)], 0, AdpcmMaxStepIndex)};
}

// The magnitude whose difference lies nearest to a (a >= 0) at this step index, the smaller on a tie:
// a binary search over the eight differences, which grow with the magnitude.
inline int NearestMagnitude(std::int32_t a, std::int32_t index) {
    const auto& d = Diffs.diff[std::size_t(index)];
    int m = 0;
    for (const int half : {4, 2, 1})
        if (d[std::size_t(m + half)] <= a) m += half;
    // Now d[m] <= a < d[m + 1], or a lies below them all (m = 0) or above them all (m = 7).
    if (m < 7 && d[std::size_t(m + 1)] - a < a - d[std::size_t(m)]) ++m;
    return m;
}

// The code of least error for x from a state: the nearest magnitude on the side of x.
inline int NearestCode(std::int32_t x, Step s) {
    const std::int32_t d = x - s.predicted;
    return (d < 0 ? 8 : 0) | NearestMagnitude(std::abs(d), s.index);
}

Step StepOf(AdpcmState s) {
    return {s.predicted, s.stepIndex};
}
AdpcmState StateOf(Step s) {
    return {std::int16_t(s.predicted), std::int8_t(s.index)};
}

inline std::uint32_t KeyOf(Step s) {
    return std::uint32_t(s.predicted + 32768) << 8 | std::uint32_t(s.index);
}

// The paths after one sample, cheapest first: at most Paths of them, no two in the same decoder state,
// each with its squared error so far, the path it continues and the code that continues it.
struct Frontier {
    int count = 0;
    std::array<std::int64_t, Paths> cost;
    std::array<std::uint32_t, Paths> key;
    std::array<Step, Paths> state;
    std::array<std::uint8_t, Paths> from;
    std::array<std::uint8_t, Paths> code;

    bool Full() const { return count == Paths; }
    // Whether a path of this cost would get a place.
    bool Takes(std::int64_t c) const { return !Full() || c < cost[Paths - 1]; }

    void Offer(std::int64_t c, Step s, int parent, int withCode) {
        if (!Takes(c)) return;
        const std::uint32_t k = KeyOf(s);
        int at = count;
        for (int j = 0; j < count; ++j) {
            if (key[std::size_t(j)] != k) continue;
            if (cost[std::size_t(j)] <= c) return;
            at = j;  // the same state reached more cheaply: the old path gives way
            break;
        }
        if (at == count && Full()) at = Paths - 1;
        if (at == count) ++count;
        // Move the place up to where the cost belongs.
        for (; at > 0 && cost[std::size_t(at - 1)] > c; --at) Move(at - 1, at);
        cost[std::size_t(at)] = c;
        key[std::size_t(at)] = k;
        state[std::size_t(at)] = s;
        from[std::size_t(at)] = std::uint8_t(parent);
        code[std::size_t(at)] = std::uint8_t(withCode);
    }

    int Find(Step s) const {
        const std::uint32_t k = KeyOf(s);
        for (int j = 0; j < count; ++j)
            if (key[std::size_t(j)] == k) return j;
        return -1;
    }

    void Move(int a, int b) {
        cost[std::size_t(b)] = cost[std::size_t(a)];
        key[std::size_t(b)] = key[std::size_t(a)];
        state[std::size_t(b)] = state[std::size_t(a)];
        from[std::size_t(b)] = from[std::size_t(a)];
        code[std::size_t(b)] = code[std::size_t(a)];
    }
};

// The greedy codes of a run of samples from a state; returns the state at its end.
Step Greedy(std::span<const std::int16_t> x, Step s, std::vector<std::uint8_t>* codes) {
    for (const std::int16_t sample : x) {
        const int code = NearestCode(sample, s);
        s = Next(s, code);
        if (codes) codes->push_back(std::uint8_t(code));
    }
    return s;
}

// The searched codes of a segment from start: the best path that ends in the state the greedy codes end
// in, or, at the end of the sound, the best path of all.
std::vector<std::uint8_t> Search(std::span<const std::int16_t> x, Step start, bool endOnGreedy) {
    static_assert(Paths <= 16, "a path's predecessor and code share one byte");
    std::vector<std::array<std::uint8_t, Paths>> trace(x.size());  // predecessor << 4 | code
    Frontier now;
    now.Offer(0, start, 0, 0);
    Step greedy = start;
    int greedyPath = 0;  // the path in the greedy state
    for (std::size_t t = 0; t < x.size(); ++t) {
        const std::int32_t sample = x[t];
        Frontier next;
        // Cheapest paths first: once one costs more than every kept continuation, so do the rest.
        for (int k = 0; k < now.count && next.Takes(now.cost[std::size_t(k)]); ++k) {
            const Step from = now.state[std::size_t(k)];
            const std::int32_t d = sample - from.predicted;
            const int sign = d < 0 ? 8 : 0;
            const int nearest = NearestMagnitude(std::abs(d), from.index);
            const auto offer = [&](int c) {
                const Step s = Next(from, c);
                const std::int64_t e = sample - s.predicted;
                next.Offer(now.cost[std::size_t(k)] + e * e, s, k, c);
            };
            for (int m = std::max(0, nearest - Spread); m <= std::min(7, nearest + Spread); ++m)
                offer(sign | m);
            // Close to the prediction the smallest step the other way is as near.
            if (nearest == 0) offer(sign ^ 8);
        }
        // The greedy path keeps a place, pushing out the dearest path if it has to.
        const int greedyCode = NearestCode(sample, greedy);
        greedy = Next(greedy, greedyCode);
        if (next.Find(greedy) < 0) {
            const std::int64_t e = sample - greedy.predicted;
            const std::int64_t c = now.cost[std::size_t(greedyPath)] + e * e;
            if (next.Full()) next.cost[Paths - 1] = c + 1;  // makes room at the end for it
            next.Offer(c, greedy, greedyPath, greedyCode);
        }
        greedyPath = next.Find(greedy);
        for (int k = 0; k < next.count; ++k)
            trace[t][std::size_t(k)] =
                std::uint8_t(next.from[std::size_t(k)] << 4 | next.code[std::size_t(k)]);
        now = next;
    }
    std::vector<std::uint8_t> codes(x.size());
    for (std::size_t t = x.size(), k = std::size_t(endOnGreedy ? greedyPath : 0); t-- > 0;) {
        codes[t] = trace[t][k] & 0x0F;
        k = trace[t][k] >> 4;
    }
    return codes;
}

unsigned Workers() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 32u);
}

}  // namespace

AdpcmEncoder::AdpcmEncoder(AdpcmSearch search, unsigned threads)
    : search_(search), threads_(threads ? threads : Workers()) {}

AdpcmEncoder::~AdpcmEncoder() {
    if (search_done_.valid()) search_done_.wait();
}

void AdpcmEncoder::Put(std::uint8_t code, std::vector<std::uint8_t>& out) {
    if (highNibble_ < 0) {
        highNibble_ = code;
        return;
    }
    out.push_back(std::uint8_t(highNibble_ << 4 | code));
    highNibble_ = -1;
}

void AdpcmEncoder::Encode(std::span<const std::int16_t> samples, std::vector<std::uint8_t>& out) {
    if (search_ == AdpcmSearch::Greedy) {
        std::vector<std::uint8_t> codes;
        codes.reserve(samples.size());
        state_ = StateOf(Greedy(samples, StepOf(state_), &codes));
        for (const std::uint8_t c : codes) Put(c, out);
        return;
    }
    while (!samples.empty()) {
        if (filling_.empty() || filling_.back().samples.size() == SegmentSamples) {
            if (filling_.size() == threads_) {
                CollectSearch(out);
                StartSearch(false);
            }
            filling_.push_back({state_, {}, {}});
            filling_.back().samples.reserve(SegmentSamples);
        }
        Segment& s = filling_.back();
        const std::size_t take = std::min(samples.size(), SegmentSamples - s.samples.size());
        s.samples.insert(s.samples.end(), samples.begin(), samples.begin() + std::ptrdiff_t(take));
        state_ = StateOf(Greedy(samples.first(take), StepOf(state_), nullptr));
        samples = samples.subspan(take);
    }
}

// Searches the filled segments on worker threads while the next ones fill.
void AdpcmEncoder::StartSearch(bool ending) {
    searching_ = std::move(filling_);
    filling_.clear();
    search_done_ = std::async(std::launch::async, [this, ending] {
        std::atomic<std::size_t> nextSegment{0};
        const auto work = [&] {
            for (std::size_t i = nextSegment++; i < searching_.size(); i = nextSegment++)
                searching_[i].codes = Search(searching_[i].samples, StepOf(searching_[i].start),
                                             !(ending && i + 1 == searching_.size()));
        };
        std::vector<std::jthread> threads;
        for (std::size_t i = 1; i < searching_.size(); ++i) threads.emplace_back(work);
        work();
    });
}

void AdpcmEncoder::CollectSearch(std::vector<std::uint8_t>& out) {
    if (!search_done_.valid()) return;
    search_done_.get();
    for (const Segment& s : searching_)
        for (const std::uint8_t c : s.codes) Put(c, out);
    searching_.clear();
}

void AdpcmEncoder::Finish(std::vector<std::uint8_t>& out) {
    if (search_ == AdpcmSearch::Trellis && !filling_.empty()) {
        CollectSearch(out);
        // The last segment ends where its best path ends: the decoder's state follows its codes.
        StartSearch(true);
        search_done_.wait();
        state_ = searching_.back().start;
        for (const std::uint8_t c : searching_.back().codes) DecodeAdpcmNibble(c, state_);
        CollectSearch(out);
    }
    if (highNibble_ >= 0) out.push_back(std::uint8_t(highNibble_ << 4));
    highNibble_ = -1;
}

std::vector<std::uint8_t> EncodeAdpcm(std::span<const std::int16_t> samples, AdpcmSearch search) {
    AdpcmEncoder encoder(search);
    std::vector<std::uint8_t> out;
    out.reserve((samples.size() + 1) / 2);
    encoder.Encode(samples, out);
    encoder.Finish(out);
    return out;
}
