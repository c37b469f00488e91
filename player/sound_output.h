#pragma once
// Where the preview sounds. The player hands over one RIFF/WAVE image at a time and stops it before the
// bytes go away; the real output plays on the machine's sound server, tests record the calls.

#include <memory>

#include <QByteArray>

class SoundOutput {
  public:
    virtual ~SoundOutput() = default;

    // Starts playing the wave's samples (16-bit mono at the rate in its header) in an endless loop
    // beside the caller, and returns at once. Called only while stopped. The bytes stay valid and
    // unchanged until Stop returns. Returns false when there is no sound output to play on; the caller
    // still calls Stop afterwards.
    virtual bool PlayLooped(const QByteArray& wave) = 0;

    // Ends the sound; once it returns the wave is no longer read. Does nothing when nothing plays.
    virtual void Stop() = 0;
};

// The machine's sound server (PulseAudio, or whatever serves its protocol).
std::unique_ptr<SoundOutput> MakeSystemSoundOutput();
