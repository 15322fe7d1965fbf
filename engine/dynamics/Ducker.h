#pragma once

#include "engine/dynamics/RmsWindow.h"

namespace brumo
{
enum class DuckerState
{
    attacking = 0,
    ducked = 1,
    releasing = 2,
    idle = 3
};

// Lowers a wet signal while the RMS of a key signal is above a threshold, with
// linear attack and release ramps and a decision every 32 samples.
// Plain version, compared bit for bit in the tests: tests/engine/dynamics/reference/DuckerReference.h
class Ducker
{
public:
    Ducker() = default;

    void prepare (const juce::dsp::ProcessSpec& spec);

    // Times in ms; threshold as linear RMS of the key; duckedGain as the wet gain when fully ducked.
    void setParameters (float attackMilliseconds, float releaseMilliseconds, float newThreshold, float newDuckedGain);

    // Clears the key history; the ramp and state carry on.
    void reset() noexcept;

    // The key block must be at least as long as the wet block.
    void process (juce::dsp::AudioBlock<float> wet, const juce::dsp::AudioBlock<const float>& key) noexcept;

    DuckerState getState() const noexcept { return state; }
    float getRamp() const noexcept { return ramp; }

    static constexpr int evaluationInterval = 32;

private:
    float stepFor (float milliseconds) const noexcept;

    float attackMs = 0.0f;
    float releaseMs = 0.0f;
    float threshold = 0.0f;
    float duckedGain = 1.0f;
    double sampleRate = 0.0;
    RmsWindow rmsWindow;
    DuckerState state = DuckerState::attacking;
    float ramp = 0.0f;
    float attackStep = 0.0f;
    float releaseStep = 0.0f;
    int evaluationCounter = 0;
};
} // namespace brumo
