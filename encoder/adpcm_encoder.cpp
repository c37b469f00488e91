#include "encoder/adpcm_encoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <thread>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define ZALIV_WIDE_TRIES 1
#include <immintrin.h>
#else
#define ZALIV_WIDE_TRIES 0
#endif

namespace {

// Samples per searched segment (three quarters of a second) and paths kept through it. Segments are
// searched on all processors at once, each from the state the greedy encoder reaches over the samples
// just before it; the opening of each is then searched again from where the codes before it end,
// until one of those paths meets the segment's own path (mostly within a few hundred samples: on the
// benchmark's noise half of them within 150, nine in ten within 800).
constexpr std::size_t SegmentSamples = 16384;
// Segments held per thread, searched or waiting: enough that every worker finds work while the oldest
// one is still being searched, few enough that memory stays small for any length.
constexpr std::size_t SegmentsPerThread = 4;
// Samples before a segment that its searched start is taken from.
constexpr std::size_t LeadInSamples = 256;
constexpr int Paths = 16;
// Magnitudes tried around the nearest one, on the side of the sample: the nearest, one above, one below
// and two above.
constexpr std::array<int, 4> TryOffsets = {0, 1, -1, 2};
// Paths of the same step index whose predictions lie in the same band of 128 count as one: the cheaper
// stays, and the places go to paths that differ more.
constexpr int BandShift = 7;

// For each step index, what the decoder does with each magnitude (bits 0 to 2 of a code), taken from
// the decoder itself: the difference it adds or takes away (from the lowest sample no magnitude reaches
// the upper limit, so nothing is clamped) and the step index after it; and twice the midpoints between
// the differences of neighbouring magnitudes, for finding the nearest one. One row holds all a try
// looks up; the wide search finds the difference and the largest difference of the step index after
// it (for the look-ahead) in one number, the first in its low 16 bits and the second in the high.
struct StepRow {
    std::array<std::int32_t, 8> diff;
    std::array<std::int32_t, 8> twice;  // the last one: no magnitude above the largest
    std::array<std::int32_t, 8> next;
    std::array<std::int32_t, 8> diffAndReach;
};
struct StepRows {
    std::array<StepRow, AdpcmMaxStepIndex + 1> row{};
    constexpr StepRows() {
        for (std::size_t index = 0; index <= AdpcmMaxStepIndex; ++index) {
            StepRow& r = row[index];
            for (std::size_t m = 0; m < 8; ++m) {
                AdpcmState s{std::int16_t(-AdpcmSampleLimit), std::int8_t(index)};
                r.diff[m] = DecodeAdpcmNibble(std::uint8_t(m), s) + AdpcmSampleLimit;
                r.next[m] = s.stepIndex;
            }
            for (std::size_t m = 0; m < 7; ++m) r.twice[m] = r.diff[m] + r.diff[m + 1];
            r.twice[7] = std::numeric_limits<std::int32_t>::max();
        }
        static_assert(AdpcmSampleLimit * 2 < 1 << 16, "a difference in 16 bits");
        for (StepRow& r : row)
            for (std::size_t m = 0; m < 8; ++m)
                r.diffAndReach[m] = r.diff[m] | row[std::size_t(r.next[m])].diff[7] << 16;
    }
};
constexpr StepRows Rows;

struct Step {
    std::int32_t predicted;
    std::int32_t index;
    bool operator==(const Step&) const = default;
};

// The sample after adding d, or taking it away where negative is all ones (the sign of a code), held
// within the decoder's limits. Samples seldom reach them: one unsigned comparison tells, and the
// branch is nearly always passed by.
inline std::int32_t Move(std::int32_t predicted, std::int32_t d, std::int32_t negative) {
    const std::int32_t p = predicted + ((d ^ negative) - negative);
    if (std::uint32_t(p + AdpcmSampleLimit) > std::uint32_t(2 * AdpcmSampleLimit)) [[unlikely]]
        return p < 0 ? -AdpcmSampleLimit : AdpcmSampleLimit;
    return p;
}

// What the decoder does with a code from a state, the same as DecodeAdpcmNibble.
inline Step Next(Step s, int code) {
    const StepRow& row = Rows.row[std::size_t(s.index)];
    return {Move(s.predicted, row.diff[std::size_t(code & 7)], (code & 8) ? -1 : 0),
            row.next[std::size_t(code & 7)]};
}

// The magnitude whose difference lies nearest to a (a >= 0) in a row, the smaller on a tie: the number
// of midpoints that 2a lies above, found in three halvings over the seven, which grow with the magnitude.
inline int NearestMagnitude(std::int32_t a, const StepRow& row) {
    const std::int32_t a2 = 2 * a;
    std::size_t m = a2 > row.twice[3] ? 4 : 0;
    m += a2 > row.twice[m + 1] ? 2 : 0;
    m += a2 > row.twice[m] ? 1 : 0;
    return int(m);
}

// The code of least error for x from a state: the nearest magnitude on the side of x.
inline int NearestCode(std::int32_t x, Step s) {
    const std::int32_t d = x - s.predicted;
    return (d < 0 ? 8 : 0) | NearestMagnitude(std::abs(d), Rows.row[std::size_t(s.index)]);
}

Step StepOf(AdpcmState s) {
    return {s.predicted, s.stepIndex};
}
AdpcmState StateOf(Step s) {
    return {std::int16_t(s.predicted), std::int8_t(s.index)};
}

// The band a path's state falls in: paths in the same band are taken for one. The nine top bits of the
// prediction and the seven of the step index make sixteen.
inline std::uint16_t BandOf(std::int32_t predicted, std::int32_t index) {
    static_assert(AdpcmMaxStepIndex < 128 && BandShift == 7, "a band in sixteen bits");
    return std::uint16_t(std::uint32_t(predicted + 32768) >> BandShift << 7 | std::uint32_t(index));
}

// What the next sample is still likely to cost after a state: the squared distance by which it lies
// beyond the largest difference of the state's step, which no code can close (and a step too small
// takes a few samples to grow). Within that reach the error of the nearest code is small beside it and
// is left out, so that working it out stays a subtraction and a square.
inline std::int64_t LookAhead(std::int32_t sample, std::int32_t predicted, std::int32_t index) {
    const std::int32_t reach = Rows.row[std::size_t(index)].diff[7];
    const std::int64_t beyond = std::max(std::abs(sample - predicted) - reach, 0);
    return beyond * beyond;
}

// The cost of a try that is left out or is no code: above every real one (a segment of the largest errors
// stays far below it), with room to add a look-ahead.
constexpr std::int64_t Unreachable = std::numeric_limits<std::int64_t>::max() / 2;

// Joining another path: the cheapest try of a sample that reaches the state the path is in after it
// (of equal ones the first tried), if any does.
struct Meeting {
    Step state;
    std::int64_t cost = Unreachable;
    std::uint8_t via = 0;

    void Offer(std::int64_t c, std::int32_t p, std::int32_t i, std::uint8_t from) {
        if (c < cost && p == state.predicted && i == state.index) {
            cost = c;
            via = from;
        }
    }
};

// The paths after one sample: at most Paths of them, no two in the same band, each with its squared error
// so far, its rank (that error and what the next sample is likely to add: places go by rank), its state
// and, for the trace, the path it continues (bits 4 and up) and the code that continues it.
struct Frontier {
    static constexpr std::uint16_t NoBand = 0xFFFF;  // above every band
    int count = 0;
    std::array<std::int64_t, Paths> cost;
    std::array<std::int64_t, Paths> rank;
    std::array<std::int32_t, Paths> predicted;
    std::array<std::int32_t, Paths> index;
    alignas(16) std::array<std::uint16_t, Paths> band;
    std::array<std::uint8_t, Paths> trace;
    // Once full: the rank a path must stay below to get a place, and the place it takes.
    // Until then nothing that costs Unreachable or more.
    std::int64_t limit = Unreachable;
    int dearest = 0;

    void Clear() {
        count = 0;
        band.fill(NoBand);
        limit = Unreachable;
    }

    void Offer(std::int64_t r, std::int64_t c, std::int32_t p, std::int32_t i, std::uint8_t from) {
        const std::uint16_t b = BandOf(p, i);
        const std::uint32_t match = Matches(b);
        int at = std::countr_zero(match | 1u << Paths);
        if (match != 0) {
            if (rank[std::size_t(at)] <= r) return;
        } else if (count < Paths) {
            at = count++;
        } else {
            at = dearest;
        }
        cost[std::size_t(at)] = c;
        rank[std::size_t(at)] = r;
        predicted[std::size_t(at)] = p;
        index[std::size_t(at)] = i;
        band[std::size_t(at)] = b;
        trace[std::size_t(at)] = from;
        // The limit moves only when the dearest path gives way or the last place is taken.
        if (count == Paths && (at == dearest || limit == Unreachable)) FindDearest();
    }

    // The places whose band is b, one bit each (bands differ within a frontier: at most one is set).
    std::uint32_t Matches(std::uint16_t b) const {
#if defined(__SSE2__)
        static_assert(Paths == 16, "bands are compared eight at a time, in two halves");
        const __m128i wanted = _mm_set1_epi16(std::int16_t(b));
        const auto half = [&](std::size_t j) {
            return _mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(&band[j])), wanted);
        };
        return std::uint32_t(_mm_movemask_epi8(_mm_packs_epi16(half(0), half(8))));
#else
        std::uint32_t match = 0;
        for (int j = 0; j < Paths; ++j) match |= std::uint32_t(band[std::size_t(j)] == b) << j;
        return match;
#endif
    }

    void FindDearest() {
        // Written out place by place, which the compiler keeps free of branches (as it does not for a
        // loop, or a helper taking the chain), in two chains over the halves that the processor runs
        // side by side: 3 % faster than one. The later half wins only where dearer, so the place
        // found is the first of the dearest either way.
        std::int64_t r0 = rank[0], r1 = rank[Paths / 2];
        int at0 = 0, at1 = Paths / 2;
        const auto step = [&](int j) {
            const bool dearer0 = rank[std::size_t(j)] > r0;
            r0 = dearer0 ? rank[std::size_t(j)] : r0;
            at0 = dearer0 ? j : at0;
            const bool dearer1 = rank[std::size_t(j + Paths / 2)] > r1;
            r1 = dearer1 ? rank[std::size_t(j + Paths / 2)] : r1;
            at1 = dearer1 ? j + Paths / 2 : at1;
        };
        [&]<int... J>(std::integer_sequence<int, J...>) {
            (step(J + 1), ...);
        }
        (std::make_integer_sequence<int, Paths / 2 - 1>{});
        const bool later = r1 > r0;
        limit = later ? r1 : r0;
        dearest = later ? at1 : at0;
    }

    int Cheapest() const {
        int best = 0;
        for (int j = 1; j < count; ++j)
            if (cost[std::size_t(j)] < cost[std::size_t(best)]) best = j;
        return best;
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

// The tries of every path of now at one sample, offered to next offset by offset, path by path; the
// search that joins also offers each to the meeting.
template <bool Joining>
void TryAll(const Frontier& now, std::int32_t sample, std::int32_t nextSample, bool ahead, Frontier& next,
            Meeting* meeting) {
    // What every path needs for its tries: its row, the side of the sample, the nearest magnitude.
    // The nearest magnitude of every path is tried first: the tries of it give the limit early,
    // and the other tries mostly fall above it.
    const int count = now.count;
    std::array<const StepRow*, Paths> row;
    std::array<std::int32_t, Paths> negative, nearest;
    for (int k = 0; k < count; ++k) {
        row[std::size_t(k)] = &Rows.row[std::size_t(now.index[std::size_t(k)])];
        const std::int32_t d = sample - now.predicted[std::size_t(k)];
        negative[std::size_t(k)] = d >> 31;
        nearest[std::size_t(k)] = NearestMagnitude(std::abs(d), *row[std::size_t(k)]);
    }
    // The tries of one magnitude offset from every path, the same code for each offset. A magnitude
    // beyond the range is no code: its try is worked out on the nearest one and then costs too much
    // to be taken, which is cheaper than a branch that is hard to foresee.
    const auto tryOffset = [&]<int Offset>() {
        for (int k = 0; k < count; ++k) {
            const int wanted = nearest[std::size_t(k)] + Offset;
            const bool inRange = unsigned(wanted) <= 7;
            const int m = inRange ? wanted : nearest[std::size_t(k)];
            const StepRow& from = *row[std::size_t(k)];
            const std::int32_t p =
                Move(now.predicted[std::size_t(k)], from.diff[std::size_t(m)], negative[std::size_t(k)]);
            const std::int32_t i = from.next[std::size_t(m)];
            const std::int64_t e = sample - p;
            const std::int64_t c = inRange ? now.cost[std::size_t(k)] + e * e : Unreachable;
            const auto via = std::uint8_t(k << 4 | (negative[std::size_t(k)] & 8) | m);
            if constexpr (Joining) meeting->Offer(c, p, i, via);
            if (c >= next.limit) continue;
            const std::int64_t r = c + (ahead ? LookAhead(nextSample, p, i) : 0);
            if (r < next.limit) next.Offer(r, c, p, i, via);
        }
    };
    [&]<std::size_t... O>(std::index_sequence<O...>) {
        (tryOffset.template operator()<TryOffsets[O]>(), ...);
    }
    (std::make_index_sequence<TryOffsets.size()>{});
}

#if ZALIV_WIDE_TRIES
// The same tries eight paths at a time, for processors with AVX2, with the same results: the nearest
// magnitudes, moves, errors and look-aheads of eight paths in one go (the squares stay below 2^32 and
// are added in 64 bits), then the offers of those below the limit one by one, in the order above.
#define WIDE [[gnu::target("avx2")]] inline
WIDE __m256i Set(std::int32_t v) {
    return _mm256_set1_epi32(v);
}
WIDE __m256i Load(const void* from) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(from));
}
WIDE void Store(void* to, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(to), v);
}
// Eight numbers from the step rows, one from where each lane points.
WIDE __m256i FromRows(__m256i at) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(Rows.row.data()), at, 4);
}
// The lower (half 0) or upper four of eight lanes, widened to 64 bits.
WIDE __m256i WidenUnsigned(__m256i v, int half) {
    return _mm256_cvtepu32_epi64(half ? _mm256_extracti128_si256(v, 1) : _mm256_castsi256_si128(v));
}
WIDE __m256i WidenSigned(__m256i v, int half) {
    return _mm256_cvtepi32_epi64(half ? _mm256_extracti128_si256(v, 1) : _mm256_castsi256_si128(v));
}

// Frontier::Offer with the sixteen bands of the frontier held in a register: a band stored and at once
// read again with the others would wait for the store.
WIDE void OfferWide(Frontier& f, __m256i& bands, std::int64_t r, std::int64_t c, std::int32_t p,
                    std::int32_t i, std::uint8_t from) {
    const std::uint16_t b = BandOf(p, i);
    const __m256i wanted = _mm256_set1_epi16(std::int16_t(b));
    const auto match = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi16(bands, wanted)));  // two bits a place
    int at = std::countr_zero(match) / 2;
    if (match != 0) {
        if (f.rank[std::size_t(at)] <= r) return;
    } else if (f.count < Paths) {
        at = f.count++;
    } else {
        at = f.dearest;
    }
    f.cost[std::size_t(at)] = c;
    f.rank[std::size_t(at)] = r;
    f.predicted[std::size_t(at)] = p;
    f.index[std::size_t(at)] = i;
    f.trace[std::size_t(at)] = from;
    const __m256i places = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    bands =
        _mm256_blendv_epi8(bands, wanted, _mm256_cmpeq_epi16(places, _mm256_set1_epi16(std::int16_t(at))));
    if (f.count == Paths && (at == f.dearest || f.limit == Unreachable)) f.FindDearest();
}

// The tries of the nearest magnitudes, the first offered, into the empty frontier all at once and as
// their offers one by one leave it: the band of each try takes the place its first try takes, in the
// order of the first tries, and keeps its cheapest try (of equal ones the first). Paths of one step
// index mostly meet in one band after their nearest codes, so the offers would nearly always find
// their band taken or not in a way that is hard to foresee.
WIDE void FillWide(Frontier& f, __m256i& bands, int count, const std::array<std::int64_t, Paths>& rank,
                   const std::array<std::int64_t, Paths>& cost, const std::array<std::int32_t, Paths>& moved,
                   const std::array<std::int32_t, Paths>& stepIndex,
                   const std::array<std::int32_t, Paths>& code) {
    // The places without a path get bands of their own, above all others.
    alignas(32) std::array<std::uint16_t, Paths> band;
    std::array<std::int8_t, Paths> cheapest;  // for the first try of a band: the cheapest of the band so far
    for (int k = 0; k < Paths; ++k) {
        band[std::size_t(k)] = k < count ? BandOf(moved[std::size_t(k)], stepIndex[std::size_t(k)])
                                         : std::uint16_t(Frontier::NoBand - k);
        cheapest[std::size_t(k)] = std::int8_t(k);
    }
    const __m256i all = Load(band.data());
    unsigned firsts = 0;
    for (int k = 0; k < count; ++k) {
        const __m256i same = _mm256_cmpeq_epi16(all, _mm256_set1_epi16(std::int16_t(band[std::size_t(k)])));
        const int first = std::countr_zero(unsigned(_mm256_movemask_epi8(same))) / 2;  // two bits a place
        firsts |= unsigned(first == k) << k;
        const std::size_t held = std::size_t(cheapest[std::size_t(first)]);
        cheapest[std::size_t(first)] = std::int8_t(rank[std::size_t(k)] < rank[held] ? k : int(held));
    }
    int place = 0;
    for (; firsts != 0; firsts &= firsts - 1, ++place) {
        const auto first = std::size_t(std::countr_zero(firsts));
        const auto t = std::size_t(cheapest[first]);
        const auto at = std::size_t(place);
        f.cost[at] = cost[t];
        f.rank[at] = rank[t];
        f.predicted[at] = moved[t];
        f.index[at] = stepIndex[t];
        f.trace[at] = std::uint8_t(code[t]);
        f.band[at] = band[first];
    }
    f.count = place;
    bands = Load(f.band.data());
    if (place == Paths) f.FindDearest();
}

template <bool Joining>
WIDE void TryAllWide(const Frontier& now, std::int32_t sample, std::int32_t nextSample, bool ahead,
                     Frontier& next, Meeting* meeting) {
    static_assert(Paths == 16 && sizeof(StepRow) == 32 * sizeof(std::int32_t), "two halves; rows of 32");
    constexpr int RowShift = 5, DiffAndReachAt = offsetof(StepRow, diffAndReach) / sizeof(std::int32_t);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i zero = _mm256_setzero_si256(), one = Set(1);
    const __m256i x = Set(sample), xNext = Set(nextSample);
    // Per half of the places: which hold a path, the predictions, the step indexes (0 where there is
    // no path, to stay within the rows), where the rows start, the side of the sample (all ones below)
    // and the nearest magnitude.
    __m256i valid[2], predicted[2], index[2], row[2], negative[2], nearest[2];
    for (int h = 0; h < 2; ++h) {
        valid[h] = _mm256_cmpgt_epi32(Set(now.count - 8 * h), lane);
        predicted[h] = Load(&now.predicted[std::size_t(8 * h)]);
        index[h] = _mm256_and_si256(Load(&now.index[std::size_t(8 * h)]), valid[h]);
        row[h] = _mm256_slli_epi32(index[h], RowShift);
        const __m256i d = _mm256_sub_epi32(x, predicted[h]);
        negative[h] = _mm256_srai_epi32(d, 31);
        const __m256i a2 = _mm256_slli_epi32(_mm256_abs_epi32(d), 1);
        // The nearest magnitude in the three halvings of NearestMagnitude, its midpoints worked out from
        // the step s instead of gathered: the decoder's difference for m is s/8, plus s, s/2 and s/4 for bits
        // 2, 1 and 0 of m (each shifted down on its own). So twice the midpoint between 3 and 4 is 2(s/8) +
        // s/4 + s + s/2; between m + 1 and m + 2 (m is 0 or 4) it is 2(s/8) + s/4 + s/2, plus 2s for bit 2;
        // between m and m + 1 (m even) it is 2(s/8) + s/4, plus 2s for bit 2 and 2(s/2) for bit 1.
        const __m256i step = _mm256_i32gather_epi32(AdpcmStepTable.data(), index[h], 4);
        const __m256i s1 = _mm256_srli_epi32(step, 1), s2 = _mm256_srli_epi32(step, 2);
        const __m256i low = _mm256_add_epi32(_mm256_slli_epi32(_mm256_srli_epi32(step, 3), 1), s2);
        const __m256i above4 = _mm256_cmpgt_epi32(a2, _mm256_add_epi32(low, _mm256_add_epi32(step, s1)));
        const __m256i has4 = _mm256_and_si256(above4, _mm256_slli_epi32(step, 1));
        const __m256i above2 = _mm256_cmpgt_epi32(a2, _mm256_add_epi32(low, _mm256_add_epi32(has4, s1)));
        const __m256i has2 = _mm256_and_si256(above2, _mm256_slli_epi32(s1, 1));
        const __m256i above1 = _mm256_cmpgt_epi32(a2, _mm256_add_epi32(low, _mm256_add_epi32(has4, has2)));
        nearest[h] = _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(above4, Set(4)), _mm256_and_si256(above2, Set(2))),
            _mm256_and_si256(above1, one));
    }
    const __m256i indexChange = _mm256_setr_epi32(-1, -1, -1, -1, 2, 4, 6, 8);
    const __m256i unreachable = _mm256_set1_epi64x(Unreachable);
    __m256i bands = Load(next.band.data());
    alignas(32) std::array<std::int64_t, Paths> rank, cost;
    alignas(32) std::array<std::int32_t, Paths> moved, stepIndex, code;
    // The magnitude of every try (one beyond the range is no code: worked out on the nearest one, it
    // costs Unreachable) and what the rows hold for it, gathered before the first offer so that the
    // gathers need not wait for the offers: 4 % faster.
    __m256i magnitude[TryOffsets.size()][2], inRanges[TryOffsets.size()][2], gathered[TryOffsets.size()][2];
    for (std::size_t o = 0; o < TryOffsets.size(); ++o)
        for (int h = 0; h < 2; ++h) {
            const __m256i wanted = _mm256_add_epi32(nearest[h], Set(TryOffsets[o]));
            inRanges[o][h] =
                _mm256_andnot_si256(_mm256_cmpgt_epi32(wanted, Set(7)), _mm256_cmpgt_epi32(wanted, Set(-1)));
            magnitude[o][h] = _mm256_blendv_epi8(nearest[h], wanted, inRanges[o][h]);
            gathered[o][h] =
                FromRows(_mm256_add_epi32(row[h], _mm256_add_epi32(magnitude[o][h], Set(DiffAndReachAt))));
        }
    for (std::size_t o = 0; o < TryOffsets.size(); ++o) {
        for (int h = 0; h < 2; ++h) {
            const std::size_t at = std::size_t(8 * h);
            const __m256i inRange = inRanges[o][h], m = magnitude[o][h], both = gathered[o][h];
            const __m256i diff = _mm256_and_si256(both, Set(0xFFFF));
            const __m256i signedDiff = _mm256_sub_epi32(_mm256_xor_si256(diff, negative[h]), negative[h]);
            const __m256i p = _mm256_max_epi32(
                _mm256_min_epi32(_mm256_add_epi32(predicted[h], signedDiff), Set(AdpcmSampleLimit)),
                Set(-AdpcmSampleLimit));
            const __m256i i = _mm256_max_epi32(
                _mm256_min_epi32(_mm256_add_epi32(index[h], _mm256_permutevar8x32_epi32(indexChange, m)),
                                 Set(AdpcmMaxStepIndex)),
                zero);
            const __m256i e = _mm256_sub_epi32(x, p);
            const __m256i e2 = _mm256_mullo_epi32(e, e);
            __m256i beyond2 = zero;  // LookAhead
            if (ahead) {
                const __m256i reach = _mm256_srli_epi32(both, 16);
                const __m256i beyond = _mm256_max_epi32(
                    _mm256_sub_epi32(_mm256_abs_epi32(_mm256_sub_epi32(xNext, p)), reach), zero);
                beyond2 = _mm256_mullo_epi32(beyond, beyond);
            }
            const __m256i limit = _mm256_set1_epi64x(next.limit);
            unsigned below = 0;
            for (int q = 0; q < 2; ++q) {
                const __m256i c = _mm256_blendv_epi8(
                    unreachable,
                    _mm256_add_epi64(Load(&now.cost[at + std::size_t(4 * q)]), WidenUnsigned(e2, q)),
                    WidenSigned(inRange, q));
                const __m256i r = _mm256_add_epi64(c, WidenUnsigned(beyond2, q));
                Store(&cost[at + std::size_t(4 * q)], c);
                Store(&rank[at + std::size_t(4 * q)], r);
                below |= unsigned(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(limit, r))))
                         << 4 * q;
            }
            const auto paths = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(valid[h])));
            below &= paths;
            // The tries that reach the state of the path to join (seldom any), in the order above.
            unsigned meets = 0;
            if constexpr (Joining)
                meets = paths & unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(
                                    _mm256_and_si256(_mm256_cmpeq_epi32(p, Set(meeting->state.predicted)),
                                                     _mm256_cmpeq_epi32(i, Set(meeting->state.index))))));
            if ((below | meets) == 0) continue;
            Store(&moved[at], p);
            Store(&stepIndex[at], i);
            Store(&code[at], _mm256_or_si256(_mm256_or_si256(m, _mm256_and_si256(negative[h], Set(8))),
                                             _mm256_slli_epi32(_mm256_add_epi32(lane, Set(8 * h)), 4)));
            for (; meets != 0; meets &= meets - 1) {
                const std::size_t j = at + std::size_t(std::countr_zero(meets));
                meeting->Offer(cost[j], moved[j], stepIndex[j], std::uint8_t(code[j]));
            }
            if (o == 0) continue;  // taken all at once below
            for (; below != 0; below &= below - 1) {
                const std::size_t j = at + std::size_t(std::countr_zero(below));
                if (rank[j] < next.limit)
                    OfferWide(next, bands, rank[j], cost[j], moved[j], stepIndex[j], std::uint8_t(code[j]));
            }
        }
        if (o == 0) FillWide(next, bands, now.count, rank, cost, moved, stepIndex, code);
    }
    Store(next.band.data(), bands);
}
#undef WIDE

// Asked while the program starts, perhaps before the compiler's own start-up code has looked at the
// processor: hence the explicit look first.
const bool WideTries = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#else
constexpr bool WideTries = false;
template <bool Joining>
void TryAllWide(const Frontier&, std::int32_t, std::int32_t, bool, Frontier&, Meeting*) {}
#endif
std::atomic<bool> useWideTries = WideTries;

// The searched codes of x from start: those of the path of least squared error. Given another path to
// join (where it starts and its codes), the search stops at the first sample where one of its paths
// reaches the state of that path, and returns the codes up to and including that sample.
template <bool Joining>
std::vector<std::uint8_t> SearchFrom(std::span<const std::int16_t> x, Step start, Step joinStart,
                                     std::span<const std::uint8_t> joinCodes) {
    static_assert(Paths <= 16, "a path's predecessor and code share a byte");
    const bool wide = useWideTries.load(std::memory_order_relaxed);
    // Each sample's entries are written before they are read: the buffer of a thread is only grown.
    thread_local std::vector<std::array<std::uint8_t, Paths>> trace;
    if (trace.size() < x.size()) trace.resize(x.size());
    std::array<Frontier, 2> frontiers;
    Frontier* now = &frontiers[0];
    Frontier* next = &frontiers[1];
    now->Clear();
    now->Offer(0, 0, start.predicted, start.index, 0);
    Meeting meeting{joinStart};
    std::size_t end = x.size();
    for (std::size_t t = 0; t < x.size(); ++t) {
        const std::int32_t sample = x[t];
        const bool ahead = t + 1 < x.size();
        const std::int32_t nextSample = ahead ? x[t + 1] : 0;
        if constexpr (Joining) meeting.state = Next(meeting.state, joinCodes[t]);
        next->Clear();
        if (wide)
            TryAllWide<Joining>(*now, sample, nextSample, ahead, *next, &meeting);
        else
            TryAll<Joining>(*now, sample, nextSample, ahead, *next, &meeting);
        std::copy_n(next->trace.begin(), next->count, trace[t].begin());
        std::swap(now, next);
        if (meeting.cost != Unreachable) {
            end = t + 1;
            break;
        }
    }
    // Trace the codes back from the meeting, or from the cheapest path at the end.
    std::uint8_t via = meeting.via;
    if (meeting.cost == Unreachable && end > 0) via = trace[end - 1][std::size_t(now->Cheapest())];
    std::vector<std::uint8_t> codes(end);
    std::size_t t = end;
    while (t-- > 0) {
        codes[t] = std::uint8_t(via & 0x0F);
        if (t > 0) via = trace[t - 1][std::size_t(via >> 4)];
    }
    return codes;
}

std::vector<std::uint8_t> Search(std::span<const std::int16_t> x, Step start) {
    return SearchFrom<false>(x, start, {}, {});
}

unsigned Workers() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 32u);
}

}  // namespace

AdpcmEncoder::AdpcmEncoder(AdpcmSearch search, unsigned threads)
    : search_(search), threads_(threads ? threads : Workers()) {}

AdpcmEncoder::~AdpcmEncoder() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    workers_.clear();  // each finishes the segment in its hands and leaves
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
        if (segments_.empty() || segments_.back().samples.size() == SegmentSamples) {
            Segment next;
            next.samples.reserve(SegmentSamples);
            if (!segments_.empty()) {
                const std::vector<std::int16_t>& before = segments_.back().samples;
                next.leadIn.assign(before.end() - LeadInSamples, before.end());
                Queue();
            }
            // Memory stays bounded: the new segment waits for room behind the oldest ones.
            HandOut(out, threads_ * SegmentsPerThread - 1);
            const std::lock_guard lock(mutex_);
            segments_.push_back(std::move(next));
        }
        // The segment taking samples is the main thread's alone: no worker looks at it before it is queued.
        Segment& s = segments_.back();
        const std::size_t take = std::min(samples.size(), SegmentSamples - s.samples.size());
        s.samples.insert(s.samples.end(), samples.begin(), samples.begin() + std::ptrdiff_t(take));
        samples = samples.subspan(take);
    }
    HandOut(out, segments_.size());
}

// The last segment is complete: a worker searches it as soon as one is free.
void AdpcmEncoder::Queue() {
    {
        const std::lock_guard lock(mutex_);
        ++queued_;
    }
    if (workers_.size() < threads_) workers_.emplace_back([this] { Work(); });
    changed_.notify_all();
}

// A worker: searches the queued segments in turn. A segment is joined on to the one before it by the
// worker that finishes the later of their two searches, so that joins run side by side as searches do
// and the main thread only hands out.
void AdpcmEncoder::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || nextSearch_ < queued_; });
        if (stop_) return;
        const std::size_t number = nextSearch_++;
        Segment& segment = At(number);
        lock.unlock();
        // The greedy state after the samples just before the segment: near enough to where the codes
        // before it will end for the paths to meet soon. The first segment starts where the decoder does.
        const Step start = segment.leadIn.empty() ? StepOf(AdpcmState{})
                                                  : Greedy(segment.leadIn, {segment.leadIn[0], 0}, nullptr);
        segment.start = StateOf(start);
        segment.codes = Search(segment.samples, start);
        Step end = start;
        for (const std::uint8_t c : segment.codes) end = Next(end, c);
        segment.searchedEnd = StateOf(end);
        lock.lock();
        segment.searched = true;
        // The joins this search makes ready, both decided before either is done.
        const bool joinThis = number == handedOut_ || At(number - 1).searched;
        const bool joinNext = number + 1 < nextSearch_ && At(number + 1).searched;
        if (joinThis) JoinOn(number, lock);
        if (joinNext) JoinOn(number + 1, lock);
    }
}

// Joins a segment whose search and that of the one before it are done (the one before may be handed
// out already), taking the codes before it to end where they would once joined.
void AdpcmEncoder::JoinOn(std::size_t number, std::unique_lock<std::mutex>& lock) {
    if (stop_) return;
    Segment& segment = At(number);
    const AdpcmState from = number == handedOut_ ? handedOutEnd_ : At(number - 1).searchedEnd;
    lock.unlock();
    Join(segment, from);
    lock.lock();
    segment.joined = true;
    changed_.notify_all();
}

// Makes a searched segment follow on from codes that end in from. It was searched from a state near
// its start; where from is another, its opening is searched again from there until a path meets the
// segment's own one, which it then follows.
void AdpcmEncoder::Join(Segment& segment, AdpcmState from) {
    segment.joinedFrom = from;
    segment.opening.clear();
    segment.end = segment.searchedEnd;
    if (StepOf(segment.start) == StepOf(from)) return;
    segment.opening = SearchFrom<true>(segment.samples, StepOf(from), StepOf(segment.start), segment.codes);
    // A path that met the segment's own one ends where it does; one that never met, elsewhere.
    if (segment.opening.size() == segment.codes.size()) {
        Step s = StepOf(from);
        for (const std::uint8_t c : segment.opening) s = Next(s, c);
        segment.end = StateOf(s);
    }
}

// Hands out the joined segments at the front, in order, first waiting until at most keep segments
// are left.
void AdpcmEncoder::HandOut(std::vector<std::uint8_t>& out, std::size_t keep) {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return segments_.size() <= keep || segments_.front().joined; });
        if (segments_.empty() || !segments_.front().joined) return;
        // Of a joined segment the workers only read whether it was searched and where its own codes end.
        Segment& segment = segments_.front();
        lock.unlock();
        // The opening of the segment before never met its own path: its codes end elsewhere.
        if (!(StepOf(segment.joinedFrom) == StepOf(handedOutEnd_))) Join(segment, handedOutEnd_);
        for (const std::uint8_t c : segment.opening) Put(c, out);
        for (std::size_t t = segment.opening.size(); t < segment.codes.size(); ++t)
            Put(segment.codes[t], out);
        lock.lock();
        handedOutEnd_ = segment.end;
        segments_.pop_front();
        ++handedOut_;
    }
}

void AdpcmEncoder::Finish(std::vector<std::uint8_t>& out) {
    if (search_ == AdpcmSearch::Trellis) {
        if (queued_ < handedOut_ + segments_.size()) Queue();
        HandOut(out, 0);
        state_ = handedOutEnd_;
    }
    if (highNibble_ >= 0) out.push_back(std::uint8_t(highNibble_ << 4));
    highNibble_ = -1;
}

bool AdpcmWideSearchAvailable() {
    return WideTries;
}

void UseAdpcmWideSearch(bool on) {
    useWideTries = on && WideTries;
}

std::vector<std::uint8_t> EncodeAdpcm(std::span<const std::int16_t> samples, AdpcmSearch search) {
    AdpcmEncoder encoder(search);
    std::vector<std::uint8_t> out;
    out.reserve((samples.size() + 1) / 2);
    encoder.Encode(samples, out);
    encoder.Finish(out);
    return out;
}
