/*
 * Builds, sample by sample, the previous engine's gain ramp, falling linearly from 1 to exactly 0
 * over floor(0.05 * rate) steps. process consumes this ramp.
 */
#include "dsp/ConvolutionMixer.h"

#include <cmath>

namespace rilk
{
void ConvolutionMixer::prepare (const juce::dsp::ProcessSpec& spec)
{
    // At 48000 Hz this gives 2400 steps; below 20 Hz it gives 0.
    stepsPerRamp = static_cast<int> (std::floor (0.05 * spec.sampleRate));
    remainingSteps = 0;
    currentGain = targetGain;

    const int maximumBlockSize = static_cast<int> (spec.maximumBlockSize);
    const int numChannels = static_cast<int> (spec.numChannels);
    if (rampBuffer.getNumChannels() != 1 || rampBuffer.getNumSamples() != maximumBlockSize)
        rampBuffer.setSize (1, maximumBlockSize);
    if (mixBuffer.getNumChannels() != numChannels || mixBuffer.getNumSamples() != maximumBlockSize)
        mixBuffer.setSize (numChannels, maximumBlockSize);

    reset();
}

void ConvolutionMixer::reset()
{
    currentGain = targetGain = 1.0f;
    remainingSteps = 0;
}

void ConvolutionMixer::startCrossfade()
{
    // Each crossfade restarts the previous gain at 1, whatever a running one had reached.
    currentGain = targetGain = 1.0f;
    targetGain = 0.0f;
    if (stepsPerRamp <= 0)
    {
        currentGain = targetGain;
        remainingSteps = 0;
        return;
    }
    remainingSteps = stepsPerRamp;
    step = -1.0f / static_cast<float> (stepsPerRamp);
}

float ConvolutionMixer::nextRampValue() noexcept
{
    if (remainingSteps <= 0)
        return targetGain;

    --remainingSteps;
    // The last step lands exactly on targetGain rather than on the accumulated sum. For example, 4
    // steps give 0.75, 0.5, 0.25, then exactly 0.
    currentGain = remainingSteps > 0 ? currentGain + step : targetGain;
    return currentGain;
}
} // namespace rilk
