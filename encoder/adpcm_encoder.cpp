#include "encoder/adpcm_encoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

// Samples per searched segment and paths kept through it. Each segment must end on the greedy path;
// over a segment this long the best paths nearly always join it, so the constraint costs a few
// hundredths of a decibel. More paths gain little for the time they take.
constexpr std::size_t SegmentSamples = 16384;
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
                diff[std::size_t(index)][std::size_t(m)] = DecodeAdpcmNibble(std::uint8_t(m), s) + AdpcmSampleLimit;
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
    const std::int32_t p = std::clamp((code & 8) ? s.predicted - d : s.predicted + d, -AdpcmSampleLimit,
                                      AdpcmSampleLimit);
    return {p, std::clamp(s.index + AdpcmIndexTable[std::size_t(code)], 0, AdpcmMaxStepIndex)};
}

// The magnitude whose difference lies nearest to a (a >= 0) at this step index.
inline int NearestMagnitude(std::int32_t a, std::int32_t index) {
    const auto& d = Diffs.diff[std::size_t(index)];
    const std::int32_t step = AdpcmStepTable[std::size_t(index)];
    int m = int(std::min<std::int64_t>(7, std::int64_t(a) * 4 / step));
    // The differences grow by about step / 4 a magnitude; the guess is off by one at most.
    if (m < 7 && std::abs(d[std::size_t(m + 1)] - a) < std::abs(d[std::size_t(m)] - a)) ++m;
    if (m > 0 && std::abs(d[std::size_t(m - 1)] - a) <= std::abs(d[std::size_t(m)] - a)) --m;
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

// One decoder state reached by a path, with the path's squared error so far.
struct Node {
    std::int64_t cost;
    Step state;
};

// The paths after one sample: at most Paths nodes, no two in the same decoder state, each remembering
// the node it came from and its code.
struct Frontier {
    std::array<Node, Paths> nodes;
    int count = 0;
    int worst = 0;  // the node of highest cost once the frontier is full

    // Returns the node's place, or -1 when it did not get one.
    int Offer(const Node& n, int from, int code, std::uint8_t* fromOut, std::uint8_t* codeOut) {
        for (int k = 0; k < count; ++k) {
            Node& same = nodes[std::size_t(k)];
            if (!(same.state == n.state)) continue;
            if (n.cost < same.cost) Take(k, n, from, code, fromOut, codeOut);
            return k;
        }
        if (count < Paths) return Take(count++, n, from, code, fromOut, codeOut);
        if (n.cost >= nodes[std::size_t(worst)].cost) return -1;
        return Take(worst, n, from, code, fromOut, codeOut);
    }

    int Take(int k, const Node& n, int from, int code, std::uint8_t* fromOut, std::uint8_t* codeOut) {
        nodes[std::size_t(k)] = n;
        fromOut[k] = std::uint8_t(from);
        codeOut[k] = std::uint8_t(code);
        if (count == Paths) {
            worst = 0;
            for (int j = 1; j < Paths; ++j)
                if (nodes[std::size_t(j)].cost > nodes[std::size_t(worst)].cost) worst = j;
        }
        return k;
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

// The searched codes of a segment: from start, ending in the state the greedy codes end in.
std::vector<std::uint8_t> Search(std::span<const std::int16_t> x, Step start) {
    std::vector<std::array<std::uint8_t, Paths>> from(x.size()), code(x.size());
    Frontier now;
    now.nodes[0] = {0, start};
    now.count = 1;
    Step greedy = start;
    int greedyNode = 0;  // the node holding the greedy state
    for (std::size_t t = 0; t < x.size(); ++t) {
        const std::int32_t sample = x[t];
        Frontier next;
        for (int k = 0; k < now.count; ++k) {
            const Node& n = now.nodes[std::size_t(k)];
            const std::int32_t d = sample - n.state.predicted;
            const int sign = d < 0 ? 8 : 0;
            const int nearest = NearestMagnitude(std::abs(d), n.state.index);
            const auto offer = [&](int c) {
                const Step s = Next(n.state, c);
                const std::int64_t e = sample - s.predicted;
                next.Offer({n.cost + e * e, s}, k, c, from[t].data(), code[t].data());
            };
            for (int m = std::max(0, nearest - Spread); m <= std::min(7, nearest + Spread); ++m) offer(sign | m);
            // Close to the prediction the smallest step the other way is as near.
            if (nearest == 0) offer(sign ^ 8);
        }
        // The greedy path keeps its place, pushing out the worst path if it has to.
        const int greedyCode = NearestCode(sample, greedy);
        greedy = Next(greedy, greedyCode);
        int place = -1;
        for (int k = 0; k < next.count && place < 0; ++k)
            if (next.nodes[std::size_t(k)].state == greedy) place = k;
        if (place < 0) {
            const std::int64_t e = sample - greedy.predicted;
            const Node n{now.nodes[std::size_t(greedyNode)].cost + e * e, greedy};
            place = next.count < Paths ? next.count++ : next.worst;
            next.Take(place, n, greedyNode, greedyCode, from[t].data(), code[t].data());
        }
        greedyNode = place;
        now = next;
    }
    std::vector<std::uint8_t> codes(x.size());
    for (std::size_t t = x.size(), k = std::size_t(greedyNode); t-- > 0;) {
        codes[t] = code[t][k];
        k = from[t][k];
    }
    return codes;
}

unsigned Workers() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 32u);
}

}  // namespace

AdpcmEncoder::AdpcmEncoder(AdpcmSearch search) : search_(search) {}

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
            if (filling_.size() == Workers()) {
                CollectSearch(out);
                StartSearch();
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
void AdpcmEncoder::StartSearch() {
    searching_ = std::move(filling_);
    filling_.clear();
    search_done_ = std::async(std::launch::async, [this] {
        std::atomic<std::size_t> nextSegment{0};
        const auto work = [&] {
            for (std::size_t i = nextSegment++; i < searching_.size(); i = nextSegment++)
                searching_[i].codes = Search(searching_[i].samples, StepOf(searching_[i].start));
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
    if (search_ == AdpcmSearch::Trellis) {
        CollectSearch(out);
        StartSearch();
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
