#pragma once

#include "engine/fx/DeEsserBandSplitter.h"
#include "engine/filters/StereoIirFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

namespace brumo
{
// One-knob de-esser: compares two sibilance bands (8300 Hz, 4200 Hz) with a body band
// (300 Hz) per channel, turns a loud sibilance band into a reduction through an
// arctangent curve whose depth the knob sets, and cuts the block with two bells.
// No latency. Reductions and sibilance indexes are published for the editor.
// Plain version, compared bit for bit in the tests: tests/engine/fx/reference/AdaptiveOneKnobDeEsserReference.h
class AdaptiveOneKnobDeEsser
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int numBands = 2; // 0: upper (8300 Hz), 1: lower (4200 Hz)

    AdaptiveOneKnobDeEsser();

    void setAmount (float newAmount);
    float getAmount() const noexcept { return amount; }

    void prepare (double sampleRate, int maximumBlockSize, int numChannels);
    void reset();

    // In place; at most two channels are processed. Blocks longer than the prepared
    // maximum are taken in pieces of that size.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    static float fastArctangent (float x) noexcept;

    // Indexed [band][channel]. Written by the audio thread, read by the editor.
    std::array<std::array<std::atomic<float>, maxChannels>, numBands> gainReductionDb;
    std::array<std::array<std::atomic<float>, maxChannels>, numBands> sibilanceIndex;

private:
    using Bell = StereoIirFilter;

    void updateTimeConstants() noexcept;
    void processPiece (juce::AudioBuffer<float>& piece, int channels) noexcept;
    void clearMeters() noexcept;

    double sampleRate = 44100.0;
    int maximumBlockSize = 512;
    int numChannels = 2;

    float amount = 0.35f;
    float depthDb = 0.0f;
    float curveStartDb = -60.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;

    DeEsserBandSplitter detector;
    juce::AudioBuffer<float> bodyBand, upperBand, lowerBand;

    std::array<std::array<float, maxChannels>, numBands> smoothedReductionDb {};

    Bell upperBell, lowerBell;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdaptiveOneKnobDeEsser)
};
} // namespace brumo
