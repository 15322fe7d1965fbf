#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace brumo
{
// Linear value smoother with per-channel state: a new target is reached in a fixed
// number of equal steps, read one value per sample.
class MultiChannelSmoother
{
public:
    MultiChannelSmoother();

    // Back to one channel (keeping its target), ramp length := floor(rate x seconds),
    // and the value jumps to the target.
    void reset (double sampleRate, double rampLengthSeconds);

    // Starts a ramp on every channel whose target differs; a channel already heading
    // for this value keeps its ramp.
    void setTargetValue (float newTarget) noexcept;

    float getNextValue (int channel = 0) noexcept;
    float getTargetValue (int channel = 0) const noexcept;

private:
    std::vector<float> currentValue, targetValue, step;
    std::vector<int> countdown;
    int stepsToTarget = 0;

    JUCE_LEAK_DETECTOR (MultiChannelSmoother)
};
} // namespace brumo
