/*
 * Keeps parallel per-channel vectors of current value, target, step and countdown; the constructor
 * and reset both leave exactly one channel. setTargetValue derives each step from the current
 * value. getNextValue advances one step per call until the countdown ends, then returns the
 * target. Until reset sets a ramp length, stepsToTarget is 0 and new targets are taken at once.
 */
#include "engine/fx/MultiChannelSmoother.h"

#include <cmath>

namespace brumo
{
MultiChannelSmoother::MultiChannelSmoother()
    : currentValue (1, 0.0f), targetValue (1, 0.0f), step (1, 0.0f), countdown (1, 0)
{
}

void MultiChannelSmoother::reset (double sampleRate, double rampLengthSeconds)
{
    if (targetValue.size() != 1)
    {
        currentValue.resize (1, 0.0f);
        targetValue.resize (1, 0.0f);
        step.resize (1, 0.0f);
        countdown.resize (1, 0);
    }

    // E.g. 44100 × 0.05 gives 2205 steps; a product below 1 gives 0, so every later target jumps
    // at once.
    stepsToTarget = static_cast<int> (std::floor (sampleRate * rampLengthSeconds));
    currentValue[0] = targetValue[0];
    countdown[0] = 0;
}

void MultiChannelSmoother::setTargetValue (float newTarget) noexcept
{
    for (size_t c = 0; c < targetValue.size(); ++c)
    {
        if (targetValue[c] == newTarget)
            continue;

        targetValue[c] = newTarget;
        countdown[c] = stepsToTarget;

        if (countdown[c] > 0)
            step[c] = (targetValue[c] - currentValue[c]) / static_cast<float> (countdown[c]);
        else
            currentValue[c] = targetValue[c];
    }
}

float MultiChannelSmoother::getNextValue (int channel) noexcept
{
    // An out-of-range channel, including a negative one, reads channel 0.
    const auto c = static_cast<size_t> (juce::isPositiveAndBelow (channel, static_cast<int> (targetValue.size())) ? channel : 0);

    if (countdown[c] > 0)
    {
        --countdown[c];
        currentValue[c] += step[c];
        return currentValue[c];
    }

    // Once the countdown ends, the exact target is returned, so rounding left over from the summed
    // steps does not persist.
    return targetValue[c];
}

float MultiChannelSmoother::getTargetValue (int channel) const noexcept
{
    const auto c = static_cast<size_t> (juce::isPositiveAndBelow (channel, static_cast<int> (targetValue.size())) ? channel : 0);
    return targetValue[c];
}
} // namespace brumo
