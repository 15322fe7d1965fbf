#pragma once

#include "engine/filters/StereoIirFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace brumo
{
// The EQ section's air stage: a high shelf at 8450 Hz set by the knob, with a gentle
// 5670 Hz dip while it boosts. A boost is pulled back on blocks that are bright
// compared with the last two seconds or so, so sibilant moments are not lifted further.
// Plain version, compared bit for bit in the tests: tests/engine/eq/reference/AdaptiveAirEqReference.h
class AdaptiveAirEq
{
public:
    AdaptiveAirEq();

    // Knob position as a proportion 0..1; 0.5 is flat.
    void setIntensity (float proportion) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // `leaders` (fixed filters in series over the block), process(), then `followers` (at
    // most maxFollowers) in series over the same channels: the leaders run in one pass
    // with the level detector, the followers with the air stage's own filters. Returns
    // false, having run only the leaders and process(), when the block is longer than
    // prepared or the air stage covers fewer channels than the block: the caller then
    // runs the followers itself.
    static constexpr int maxFollowers = 4;
    bool processThen (const juce::dsp::ProcessContextReplacing<float>& context, StereoIirFilter* const* leaders, int numLeaders,
                      StereoIirFilter* const* followers, int numFollowers) noexcept;

    // The shelf gain in dB that the last block applied.
    float getShelfGainDb() const noexcept { return smoothedShelfGainDb; }

private:
    using Filter = StereoIirFilter;

    void processPiece (juce::dsp::AudioBlock<float> block, StereoIirFilter* const* followers = nullptr, int numFollowers = 0,
                       StereoIirFilter* const* leaders = nullptr, int numLeaders = 0) noexcept;
    // The leaders, if any, run over the block first (in the detector's pass).
    float measureHighBandDb (const juce::dsp::AudioBlock<float>& block, StereoIirFilter* const* leaders, int numLeaders) noexcept;
    void addToHistory (float levelDb) noexcept;

    float intensity = 0.5f;
    double sampleRate = 44100.0;
    int maximumBlockSize = 512;
    int numChannels = 2;

    const juce::NormalisableRange<float> shelfGainRange { -14.0f, 14.0f };
    const juce::NormalisableRange<float> peakGainRange { -3.0f, 3.0f };

    Filter airShelf, presencePeak, detectorHighPass;
    juce::AudioBuffer<float> analysisBuffer;

    // Block levels in dB, oldest first from historyStart; a ring sized in prepare.
    std::vector<float> levelHistory;
    int historyStart = 0, historyCount = 0;
    float levelSum = 0.0f;
    int historyLength = 172;

    float smoothedShelfGainDb = 0.0f;
    const float smoothing = 0.8f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdaptiveAirEq)
};
} // namespace brumo
