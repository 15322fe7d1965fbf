#pragma once

#include "engine/delay/DelayEffectSettings.h"
#include "engine/delay/EchoLine.h"
#include "engine/delay/EchoFilter.h"
#include "engine/dynamics/Ducker.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace brumo
{
// Tempo-synced echo: the input enters a feedback loop through a high-pass and a
// low-pass, optionally bouncing between the channels, and the echoes, ducked
// while the input is loud, are added to the unchanged dry signal.
// Plain version, compared bit for bit in the tests: tests/engine/delay/reference/DelayEffectReference.h
class DelayEffect
{
public:
    DelayEffect() = default;

    void prepare (const juce::dsp::ProcessSpec& newSpec);
    void reset() noexcept;
    void setParameters (const DelayEffectSettings& newSettings) noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    const DelayEffectSettings& getSettings() const noexcept { return settings; }

    static constexpr double maximumDelaySeconds = 10.0;

private:
    using Filter = EchoFilter;

    // The echo loop runs in stretches of at most this many samples.
    static constexpr int runLength = 256;

    void processPiece (juce::dsp::AudioBlock<float> block) noexcept;
    void runEchoes (float* left, float* right, int numSamples, bool pingPong) noexcept;
    // Where a stretch's loop finds the lines' reads and the wet gains, and leaves
    // what it pushes; indexed as the samples of the run.
    struct StretchBuffers
    {
        const float* read0;
        const float* read1;
        float* push0;
        float* push1;
        const float* wet;
    };

    template <bool stereo>
    void runAhead (float* left, float* right, int start, int numSamples) noexcept;
    void runPingPongAhead (float* left, float* right, int start, int numSamples) noexcept;
    // A stretch's reads of the first numLines lines, before its loop.
    StretchBuffers readAhead (int numLines, int start, int numSamples) noexcept;
    // The stretch's pushes into those lines, after its loop.
    void writeBehind (int numLines, int start, int numSamples) noexcept;
    void stepOnce (float* left, float* right, int index, bool pingPong) noexcept;
    void countZeroPushes (int line, const float* pushed, int numSamples) noexcept;
    float delayInSamples() noexcept;
    float lineStep (int line, float input, EchoLine::Split delay) noexcept;
    bool echoPathRests (juce::dsp::AudioBlock<float> block) const noexcept;
    void restEchoPath (juce::dsp::AudioBlock<float> block) noexcept;
    float filter (int channel, float input) noexcept;
    float limitCutoff (float cutoffHz) const noexcept;

    juce::dsp::ProcessSpec spec { 0.0, 0, 0 };
    DelayEffectSettings settings;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> delayTimeSmoother { 0.0f };
    std::array<EchoLine, 2> delayLines;
    juce::dsp::DryWetMixer<float> mixer;
    std::array<float, 2> feedbackSamples { 0.0f, 0.0f };
    // Consecutive +0 pushes per line, up to its ring's length: there the line holds
    // nothing but +0 and reads +0 whatever its delay.
    std::array<int, 2> zeroPushes { 0, 0 };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> wetGainSmoother { 0.0f };
    Filter highPass;
    Filter lowPass;
    Ducker ducker;
    juce::AudioBuffer<float> keyBuffer;

    // One stretch of the loop: the smoothers' values, the lines' reads ahead of their
    // writes, and what is pushed.
    bool steadyDelay = false;
    EchoLine::Split steadySplit;
    std::array<EchoLine::Split, runLength> splits;
    std::array<float, runLength> wetGains;
    std::array<std::array<float, runLength>, 2> reads, pushes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayEffect)
};
} // namespace brumo
