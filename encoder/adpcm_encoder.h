#pragma once
// The 4-bit ADPCM encoder of the prepared sound files: the inverse of the player's decoder, state for
// state. Codes are packed two to a byte, the earlier sample in the high nibble.
//
// Greedy takes, sample by sample, the code whose decoded value lies nearest. Trellis searches: it keeps
// the best code paths (each with the decoder state it leads to) through a segment of samples and hands
// out the one of least squared error, since a code that looks worse now can leave a step size that
// serves the next samples better. Paths in nearly the same state are merged, and a path's place also
// depends on how far the next sample lies beyond the reach of its step. Each segment is
// searched on a worker thread as soon as its samples are in, from a state near its start, while the
// next samples arrive; where the codes before a segment end in another state, its opening is searched
// again from there until a path meets the segment's own one. That is done as soon as the segment
// before it is searched too, from where the path of that one's own search ends (its codes end there
// once their opening has met that path); where they end elsewhere after all, the opening is searched
// again when the segment is handed out.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "player/adpcm.h"

enum class AdpcmSearch { Greedy, Trellis };

class AdpcmEncoder {
  public:
    // threads: how many segments are searched at once; 0 for one per processor.
    explicit AdpcmEncoder(AdpcmSearch search = AdpcmSearch::Trellis, unsigned threads = 0);
    ~AdpcmEncoder();
    AdpcmEncoder(const AdpcmEncoder&) = delete;
    AdpcmEncoder& operator=(const AdpcmEncoder&) = delete;

    // Encodes the samples and appends the finished bytes to out. The search holds back the samples of
    // a few segments until they are searched; when that many wait, it waits for the oldest.
    void Encode(std::span<const std::int16_t> samples, std::vector<std::uint8_t>& out);

    // Encodes what is held back and appends the last bytes; an odd last code fills the high half of a
    // byte whose low half is zero. The sound ends here: the encoder takes no more samples.
    void Finish(std::vector<std::uint8_t>& out);

    // The decoder's state after the codes of every sample given so far, once Finish has handed them out.
    AdpcmState State() const { return state_; }

  private:
    struct Segment {
        std::vector<std::int16_t> leadIn;  // the samples just before it
        std::vector<std::int16_t> samples;
        AdpcmState start;                 // where its own search started
        AdpcmState searchedEnd;           // where its own codes end
        std::vector<std::uint8_t> codes;  // its own
        // Joined on to codes before it that end in joinedFrom: the codes that open it, in place of the
        // same number of its own, and where the whole then ends.
        AdpcmState joinedFrom;
        std::vector<std::uint8_t> opening;
        AdpcmState end;
        bool searched = false;  // its own search is done
        bool joined = false;    // ready to hand out, if the codes before it do end in joinedFrom
    };

    void Queue();
    void Work();
    Segment& At(std::size_t number) { return segments_[number - handedOut_]; }
    void JoinOn(std::size_t number, std::unique_lock<std::mutex>& lock);
    static void Join(Segment& segment, AdpcmState from);
    void HandOut(std::vector<std::uint8_t>& out, std::size_t keep);
    void Put(std::uint8_t code, std::vector<std::uint8_t>& out);

    AdpcmSearch search_;
    std::size_t threads_;
    AdpcmState state_;     // the decoder's after the last sample (greedy) or after Finish (searched)
    int highNibble_ = -1;  // a code waiting for its byte's low half

    // The segments not yet handed out, oldest first; the last one may still be taking samples. Segments
    // are numbered from the first of the sound; the front one has number handedOut_.
    std::deque<Segment> segments_;
    std::size_t handedOut_ = 0;
    std::size_t queued_ = 0;      // segments numbered below are complete, for the workers
    std::size_t nextSearch_ = 0;  // the next one a worker takes
    AdpcmState handedOutEnd_;     // the decoder's after the codes handed out
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::jthread> workers_;
};

// Where the processor has AVX2, the search works out the tries of eight paths at a time, on by
// default; the codes are the same either way. Tests turn it off to hold the two against each other.
bool AdpcmWideSearchAvailable();
void UseAdpcmWideSearch(bool on);

// The whole of a short sound in one call.
std::vector<std::uint8_t> EncodeAdpcm(std::span<const std::int16_t> samples,
                                      AdpcmSearch search = AdpcmSearch::Trellis);
