#pragma once

#include "engine/dynamics/Compressor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace brumo
{
// Straightforward copy of the first Compressor, kept to check the fast one bit for bit.
// Feed-forward compressor with a downward expander in series. The gain of each
// sample follows the level of that same sample (signed mean of the channels), so
// material that cancels between channels is not compressed.
class CompressorReference
{
public:
    CompressorReference() = default;

    void prepare (double sampleRate);
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // Smoothed reductions in dB after the last processed sample (positive attenuates).
    float getGainReduction() const noexcept { return gainReduction; }
    float getExpanderReduction() const noexcept { return expanderReduction; }

    CompressorSettings settings;

private:
    float timeCoefficient (float milliseconds) const noexcept;

    float samplePeriod = 0.0f;
    float timeBase = 0.0f;
    float gainReduction = 0.0f;
    float expanderReduction = 0.0f;
    std::atomic<float> compressorGain { 0.0f };
    std::atomic<float> expanderGain { 0.0f };

    JUCE_DECLARE_NON_COPYABLE (CompressorReference)
};
} // namespace brumo
