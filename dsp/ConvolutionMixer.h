#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace rilk
{
// Crossfades from the previous engine's output to the current one's over 50 ms,
// the previous one's gain falling linearly to exactly 0.
class ConvolutionMixer
{
public:
    // Sizes the buffers (only when the shape changes) and ends any crossfade.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void startCrossfade();
    bool isCrossfading() const noexcept { return remainingSteps > 0; }

    // current and previous each write a processed block (second argument) from the
    // input block (first argument); onFinished runs when a crossfade has just ended.
    // Input and output may be the same block; at most the prepared maximum block size.
    template <typename Current, typename Previous, typename OnFinished>
    void process (const juce::dsp::AudioBlock<const float>& input, const juce::dsp::AudioBlock<float>& output,
                  Current&& current, Previous&& previous, OnFinished&& onFinished)
    {
        if (remainingSteps <= 0)
        {
            current (input, output);
            return;
        }

        const auto numSamples = input.getNumSamples();
        float* ramp = rampBuffer.getWritePointer (0);
        for (size_t i = 0; i < numSamples; ++i)
            ramp[i] = nextRampValue();

        // The previous engine reads the input before the current one may overwrite it.
        const auto mix = juce::dsp::AudioBlock<float> (mixBuffer).getSubBlock (0, numSamples);
        mix.clear();
        previous (input, mix);
        for (size_t channel = 0; channel < mix.getNumChannels(); ++channel)
            juce::FloatVectorOperations::multiply (mix.getChannelPointer (channel), ramp, static_cast<int> (numSamples));

        juce::FloatVectorOperations::negate (ramp, ramp, static_cast<int> (numSamples));
        juce::FloatVectorOperations::add (ramp, 1.0f, static_cast<int> (numSamples));

        current (input, output);
        const auto numChannels = std::min (output.getNumChannels(), mix.getNumChannels());
        for (size_t channel = 0; channel < numChannels; ++channel)
        {
            float* out = output.getChannelPointer (channel);
            juce::FloatVectorOperations::multiply (out, ramp, static_cast<int> (numSamples));
            juce::FloatVectorOperations::add (out, mix.getChannelPointer (channel), static_cast<int> (numSamples));
        }

        if (remainingSteps == 0)
            onFinished();
    }

private:
    float nextRampValue() noexcept;

    // Gain of the previous engine's output.
    float currentGain = 1.0f, targetGain = 1.0f, step = 0.0f;
    int remainingSteps = 0, stepsPerRamp = 0;

    juce::AudioBuffer<float> rampBuffer, mixBuffer;
};
} // namespace rilk
