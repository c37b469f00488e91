#include "encoder/adpcm_encoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace {

// Samples per search block, and paths kept through it. Past a few hundred samples the best path
// hardly ever changes its start any more; more paths than this gain a few hundredths of a decibel.
constexpr std::size_t BlockSamples = 1024;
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

// One decoder state reached by a path, with the path's squared error so far.
struct Node {
    std::int64_t cost;
    std::int32_t predicted;
    std::int32_t index;
};

struct Step {
    std::int32_t predicted;
    std::int32_t index;
};

// What the decoder does with a code from a state, the same as DecodeAdpcmNibble.
inline Step Next(std::int32_t predicted, std::int32_t index, int code) {
    const std::int32_t d = Diffs.diff[std::size_t(index)][std::size_t(code & 7)];
    std::int32_t p = (code & 8) ? predicted - d : predicted + d;
    p = p > AdpcmSampleLimit ? AdpcmSampleLimit : p < -AdpcmSampleLimit ? -AdpcmSampleLimit : p;
    std::int32_t i = index + AdpcmIndexTable[std::size_t(code)];
    i = i < 0 ? 0 : i > AdpcmMaxStepIndex ? AdpcmMaxStepIndex : i;
    return {p, i};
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
inline int NearestCode(std::int32_t x, std::int32_t predicted, std::int32_t index) {
    const std::int32_t d = x - predicted;
    return (d < 0 ? 8 : 0) | NearestMagnitude(std::abs(d), index);
}

// The paths of one step: at most Paths nodes, no two with the same decoder state, each remembering
// the node it came from and its code.
struct Frontier {
    std::array<Node, Paths> nodes;
    int count = 0;
    int worst = 0;  // the node of highest cost once the frontier is full

    void Offer(const Node& n, int from, int code, std::uint8_t* fromOut, std::uint8_t* codeOut) {
        for (int k = 0; k < count; ++k) {
            Node& same = nodes[std::size_t(k)];
            if (same.predicted != n.predicted || same.index != n.index) continue;
            if (n.cost < same.cost) Take(k, n, from, code, fromOut, codeOut);
            return;
        }
        if (count < Paths) {
            Take(count++, n, from, code, fromOut, codeOut);
            return;
        }
        if (n.cost >= nodes[std::size_t(worst)].cost) return;
        Take(worst, n, from, code, fromOut, codeOut);
    }

    void Take(int k, const Node& n, int from, int code, std::uint8_t* fromOut, std::uint8_t* codeOut) {
        nodes[std::size_t(k)] = n;
        fromOut[k] = std::uint8_t(from);
        codeOut[k] = std::uint8_t(code);
        if (count < Paths) return;
        worst = 0;
        for (int j = 1; j < Paths; ++j)
            if (nodes[std::size_t(j)].cost > nodes[std::size_t(worst)].cost) worst = j;
    }
};

}  // namespace

AdpcmEncoder::AdpcmEncoder(AdpcmSearch search) : search_(search) {
    held_.reserve(BlockSamples);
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
        EncodeBlock(samples, out);
        return;
    }
    while (!samples.empty()) {
        const std::size_t take = std::min(samples.size(), BlockSamples - held_.size());
        held_.insert(held_.end(), samples.begin(), samples.begin() + std::ptrdiff_t(take));
        samples = samples.subspan(take);
        if (held_.size() == BlockSamples) {
            EncodeBlock(held_, out);
            held_.clear();
        }
    }
}

void AdpcmEncoder::Finish(std::vector<std::uint8_t>& out) {
    EncodeBlock(held_, out);
    held_.clear();
    if (highNibble_ >= 0) out.push_back(std::uint8_t(highNibble_ << 4));
    highNibble_ = -1;
}

void AdpcmEncoder::EncodeBlock(std::span<const std::int16_t> block, std::vector<std::uint8_t>& out) {
    if (block.empty()) return;
    if (search_ == AdpcmSearch::Greedy) {
        std::int32_t p = state_.predicted, i = state_.stepIndex;
        for (const std::int16_t x : block) {
            const int code = NearestCode(x, p, i);
            const Step s = Next(p, i, code);
            p = s.predicted;
            i = s.index;
            Put(std::uint8_t(code), out);
        }
        state_ = {std::int16_t(p), std::int8_t(i)};
        return;
    }

    // from[t][k], code[t][k]: how node k after sample t was reached.
    std::array<std::array<std::uint8_t, Paths>, BlockSamples> from, code;
    Frontier now;
    now.nodes[0] = {0, state_.predicted, state_.stepIndex};
    now.count = 1;
    for (std::size_t t = 0; t < block.size(); ++t) {
        const std::int32_t x = block[t];
        Frontier next;
        for (int k = 0; k < now.count; ++k) {
            const Node& n = now.nodes[std::size_t(k)];
            const std::int32_t d = x - n.predicted;
            const int sign = d < 0 ? 8 : 0;
            const int nearest = NearestMagnitude(std::abs(d), n.index);
            const auto offer = [&](int c) {
                const Step s = Next(n.predicted, n.index, c);
                const std::int64_t e = x - s.predicted;
                next.Offer({n.cost + e * e, s.predicted, s.index}, k, c, from[t].data(), code[t].data());
            };
            for (int m = std::max(0, nearest - Spread); m <= std::min(7, nearest + Spread); ++m)
                offer(sign | m);
            // Close to the prediction the smallest step the other way is as near.
            if (nearest == 0) offer((sign ^ 8));
        }
        now = next;
    }

    int best = 0;
    for (int k = 1; k < now.count; ++k)
        if (now.nodes[std::size_t(k)].cost < now.nodes[std::size_t(best)].cost) best = k;
    codes_.resize(block.size());
    for (std::size_t t = block.size(), k = std::size_t(best); t-- > 0;) {
        codes_[t] = code[t][k];
        k = from[t][k];
    }
    for (const std::uint8_t c : codes_) Put(c, out);
    state_ = {std::int16_t(now.nodes[std::size_t(best)].predicted),
              std::int8_t(now.nodes[std::size_t(best)].index)};
}

std::vector<std::uint8_t> EncodeAdpcm(std::span<const std::int16_t> samples, AdpcmSearch search) {
    AdpcmEncoder encoder(search);
    std::vector<std::uint8_t> out;
    out.reserve((samples.size() + 1) / 2);
    encoder.Encode(samples, out);
    encoder.Finish(out);
    return out;
}
