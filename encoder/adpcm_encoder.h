#pragma once
// The 4-bit ADPCM encoder of the prepared sound files: the inverse of the player's decoder, state for
// state. Codes are packed two to a byte, the earlier sample in the high nibble.
//
// Greedy takes, sample by sample, the code whose decoded value lies nearest. Trellis keeps the few
// best code paths through a block of samples (each path with the decoder state it leads to) and hands
// out the one of least squared error over the whole block: a code that looks worse now can leave a step
// size that serves the next samples better.

#include <cstdint>
#include <span>
#include <vector>

#include "player/adpcm.h"

enum class AdpcmSearch { Greedy, Trellis };

class AdpcmEncoder {
  public:
    explicit AdpcmEncoder(AdpcmSearch search = AdpcmSearch::Trellis);

    // Encodes the samples and appends the finished bytes to out. The search holds back up to one
    // block of samples until more arrive or Finish is called.
    void Encode(std::span<const std::int16_t> samples, std::vector<std::uint8_t>& out);

    // Encodes what is held back and appends the last bytes; an odd last code fills the high half of a
    // byte whose low half is zero. The sound ends here: the encoder takes no more samples.
    void Finish(std::vector<std::uint8_t>& out);

    // The decoder's state after every code handed out so far.
    AdpcmState State() const { return state_; }

  private:
    void EncodeBlock(std::span<const std::int16_t> block, std::vector<std::uint8_t>& out);
    void Put(std::uint8_t code, std::vector<std::uint8_t>& out);

    AdpcmSearch search_;
    AdpcmState state_;
    std::vector<std::int16_t> held_;
    std::vector<std::uint8_t> codes_;
    int highNibble_ = -1;  // a code waiting for its byte's low half
};

// The whole of a short sound in one call.
std::vector<std::uint8_t> EncodeAdpcm(std::span<const std::int16_t> samples,
                                      AdpcmSearch search = AdpcmSearch::Trellis);
