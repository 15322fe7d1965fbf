#pragma once

#include "engine/filters/StereoIirFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

namespace brumo
{
// The de-esser's detector: per channel, band-passes at 300 Hz (body), 8300 Hz (upper
// sibilance) and 4200 Hz (lower sibilance), each with its own running state.
class DeEsserBandSplitter
{
public:
    static constexpr int maxChannels = 2;

    DeEsserBandSplitter();

    void prepare (double sampleRate, int maximumBlockSize, int numChannels);
    void reset();

    // Writes the first numSamples of each band for the first numChannels channels.
    void process (const juce::AudioBuffer<float>& input,
                  juce::AudioBuffer<float>& bodyBand,
                  juce::AudioBuffer<float>& upperBand,
                  juce::AudioBuffer<float>& lowerBand,
                  int numChannels,
                  int numSamples) noexcept;

private:
    // One coefficient set per band, shared by the channels; each channel keeps its own state.
    StereoIirFilter body, upper, lower;
    int preparedChannels = 0;
};
} // namespace brumo
