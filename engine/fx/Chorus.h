#pragma once

#include "dsp/GuardedRingBuffer.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace brumo
{
// The framework's chorus (juce::dsp::Chorus<float>) with the same arithmetic term for
// term: its sine oscillator and frequency ramp, depth and feedback ramps, linear
// delay line and linear dry/wet mix. Only the scheduling differs: the line runs forward
// in time with a guard sample in front, and where the modulated delays all reach
// further back than a run of samples, the run's reads go first and the feedback after,
// without a modulo or a call per sample. With nothing but +0 in the lines, in the
// feedback and coming in, the echoes are +0 whatever the delays, so only the
// oscillator's phase and the ramps move on.
// Plain version, compared bit for bit in the tests: the framework's chorus itself
// (tests/engine/fx/ChorusTests.cpp).
class Chorus
{
public:
    Chorus();

    void setRate (float newRateHz);
    void setDepth (float newDepth);
    void setCentreDelay (float newDelayMs);
    void setFeedback (float newFeedback);
    void setMix (float newMix);

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // As many channels as prepared; nothing happens before prepare().
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

private:
    void processPiece (juce::dsp::AudioBlock<float> block) noexcept;
    void update();
    void setLineSize (int maximumDelay);
    void fillOscillator (int numSamples, bool withSines) noexcept;
    bool restsAtZero (const juce::dsp::AudioBlock<float>& block) const noexcept;
    void splitDelays (int numSamples, int& smallestWhole, int& largestWhole) noexcept;
    float readLine (int channel, int position, float fraction) const noexcept;

    // The oscillator: a phase in [0, 2 pi) and a ramped frequency.
    float oscillatorPhase = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> oscillatorFrequency { 440.0f };
    float oscillatorRate = 48000.0f;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> oscVolume;
    std::vector<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>> feedbackVolume { 2 };
    juce::dsp::DryWetMixer<float> dryWet;
    std::vector<float> lastOutput { 2 };

    // Per channel, moving in step; the guard sample is the older of a read's two.
    std::vector<rilk::GuardedRingBuffer<1>> lines;
    // Consecutive +0 pushes per channel, up to the ring's length: a ring of nothing but +0.
    std::vector<int> zeroPushes;

    // One block's oscillator output, the delays' whole parts and fractions, the
    // lines' reads, the feedback gains and what is pushed.
    std::vector<float> delayTimes;
    std::vector<int> wholes;
    std::vector<float> fractions;
    std::vector<float> reads, feedbackGains, pushes;

    double sampleRate = 44100.0;
    float rate = 1.0f, depth = 0.25f, feedback = 0.0f, mix = 0.5f, centreDelay = 7.0f;

    static constexpr float maxDepth = 1.0f, maxCentreDelayMs = 100.0f, oscVolumeMultiplier = 0.5f,
                           maximumDelayModulation = 20.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Chorus)
};
} // namespace brumo
