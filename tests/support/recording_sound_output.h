#pragma once
// A sound output for tests: records every wave it is given and every stop, and can play the machine
// without a sound output.

#include <string>
#include <vector>

#include <QByteArray>

#include "player/sound_output.h"

class RecordingSoundOutput : public SoundOutput {
  public:
    struct Call {
        bool play;         // PlayLooped, or Stop
        QByteArray wave;   // a copy of what PlayLooped was given
        const char* data;  // where the given bytes lay, to check they outlive the sound
    };
    std::vector<Call> calls;
    bool available = true;  // false: a machine without sound output
    const char* playing = nullptr;

    bool PlayLooped(const QByteArray& wave) override {
        calls.push_back({true, wave, wave.constData()});
        playing = wave.constData();
        return available;
    }
    void Stop() override {
        calls.push_back({false, {}, playing});
        playing = nullptr;
    }

    // The calls, as "play:<first sample's low byte>" and "stop".
    std::vector<std::string> Calls() const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            out.push_back(c.play ? "play:" + std::to_string(int(c.wave.at(44))) : "stop");
        return out;
    }
};
