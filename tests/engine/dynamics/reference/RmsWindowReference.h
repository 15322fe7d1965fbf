#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace brumo
{
// Straightforward copy of the first RmsWindow, kept to check the fast one bit for bit.
// Root-mean-square level of the last 0.3 s of one channel, kept in a ring.
class RmsWindowReference
{
public:
    RmsWindowReference();

    // Sizes and clears the ring for the given sample rate.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Pushes the block's first channel into the ring and returns the RMS of the whole ring.
    float pushAndMeasure (const juce::dsp::AudioBlock<const float>& block) noexcept;

    int getWindowLength() const noexcept { return windowLength; }

    // The ring itself; owners clear it with its clear().
    juce::AudioBuffer<float> window;

private:
    double sampleRate = 44100.0;
    int windowLength = 13230;
    int writePosition = 0;
};
} // namespace brumo
