#pragma once
// Voices from ordinary recordings: a WAV, FLAC, Ogg Vorbis or Opus, or MP3 file of any rate and any
// number of channels, read piece by piece, mixed to mono, resampled to the voice rate, optionally
// normalised and trimmed, and coded into a new sound file (.tlm). Memory stays the same whatever the
// length of the recording. Texts are UTF-8.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "encoder/adpcm_encoder.h"
#include "voices/sound_header.h"

struct EncodeOptions {
    SampleCoding coding = CodingAdpcm;
    bool normalize = false;  // the peak to -1 dBFS
    bool trim = false;       // leading and trailing silence below -50 dBFS cut off
    AdpcmSearch search = AdpcmSearch::Trellis;
};

// Called now and then with the work done and the whole work (in frames of the recording, both passes
// counted when normalising or trimming); false cancels.
using EncodeProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

enum class EncodeStatus { Done, Failed, Cancelled };

struct EncodeResult {
    EncodeStatus status = EncodeStatus::Failed;
    std::string error;  // the operator's message when Failed
    SoundFileHeader header;
    std::uint64_t clippedSamples = 0;  // samples beyond full scale, held at its limit
};

// Encodes the recording at input into the sound file at output. The file appears only when it is
// complete: it is written beside output under a temporary name and renamed at the end. An existing
// output is replaced only when replace is set (otherwise that is a failure). On failure or
// cancellation nothing is left behind.
EncodeResult EncodeRecording(const std::string& input, const std::string& output, bool replace,
                             const EncodeOptions& options, const EncodeProgress& progress = {});

// The same into an open, empty file, for callers that decide themselves where the result goes.
EncodeResult EncodeRecordingInto(const std::string& input, std::FILE* out, const EncodeOptions& options,
                                 const EncodeProgress& progress = {});

// The message about clipped samples, or the empty text when there were none.
std::string ClippingMessage(const std::string& input, std::uint64_t clippedSamples);
