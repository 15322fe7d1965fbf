#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace aurelo
{
// The voice-like signal (see makeVoiceLikeSignal) one sample at a time, before its
// normalisation, so that a long signal can be made without holding it whole. Two
// generators made with the same rate give the same samples.
class VoiceLikeGenerator
{
public:
    explicit VoiceLikeGenerator (double sampleRate);

    float next();

private:
    // Two-pole resonator (band-pass with unit peak gain).
    struct Resonator
    {
        void set (double frequency, double bandwidth, double sampleRate);
        double process (double x);

        double a1 = 0, a2 = 0, gain = 0, y1 = 0, y2 = 0;
    };

    double sampleRate;
    std::array<Resonator, 3> formants;
    Resonator sibilance;
    juce::Random random { 20261212 };
    double phase = 0.0;
    int segment;
    int index = 0;
};
} // namespace aurelo
