#pragma once
// The 4-bit ADPCM encoder of the prepared sound files: the inverse of the player's decoder, state for
// state. Codes are packed two to a byte, the earlier sample in the high nibble.
//
// Greedy takes, sample by sample, the code whose decoded value lies nearest. Trellis searches: it keeps
// the best code paths (each with the decoder state it leads to) through a segment of samples and hands
// out the one of least squared error, since a code that looks worse now can leave a step size that
// serves the next samples better. Paths in nearly the same state are merged, and a path's place also
// depends on how well the greedy code would serve the next sample from its state. Segments are searched
// on all processors at once, each from a state near its start; where the codes before a segment end in
// another state, its opening is searched again from there until a path meets the segment's own one.

#include <cstdint>
#include <future>
#include <span>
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
    // a few segments until more arrive or Finish is called.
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
        AdpcmState start;  // where its search starts
        std::vector<std::uint8_t> codes;
    };

    void StartSearch();
    std::vector<Segment> WaitSearch();
    void HandOut(std::vector<Segment>& searched, std::vector<std::uint8_t>& out);
    void Put(std::uint8_t code, std::vector<std::uint8_t>& out);

    AdpcmSearch search_;
    std::size_t threads_;
    AdpcmState state_;              // the decoder's after the last sample (greedy) or after Finish (searched)
    AdpcmState handed_;             // the decoder's after the codes handed out
    std::vector<Segment> filling_;  // segments taking samples; the last may be partly filled
    std::vector<Segment> searching_;  // segments being searched while the next ones fill
    std::future<void> search_done_;
    int highNibble_ = -1;  // a code waiting for its byte's low half
};

// The whole of a short sound in one call.
std::vector<std::uint8_t> EncodeAdpcm(std::span<const std::int16_t> samples,
                                      AdpcmSearch search = AdpcmSearch::Trellis);
