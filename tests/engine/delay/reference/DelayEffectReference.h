#pragma once

#include "engine/delay/DelayEffectSettings.h"
#include "engine/dynamics/Ducker.h"
#include "tests/engine/dynamics/reference/DuckerReference.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace brumo
{
// Straightforward copy of the first DelayEffect, kept to check the fast one bit for bit;
// on the straightforward ducker, or on the fast one to time the echo loop alone.
// Tempo-synced echo: the input enters a feedback loop through a high-pass and a
// low-pass, optionally bouncing between the channels, and the echoes, ducked
// while the input is loud, are added to the unchanged dry signal.
template <typename DuckerType>
class DelayEffectReferenceWith
{
public:
    DelayEffectReferenceWith() = default;

    void prepare (const juce::dsp::ProcessSpec& newSpec);
    void reset() noexcept;
    void setParameters (const DelayEffectSettings& newSettings) noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    const DelayEffectSettings& getSettings() const noexcept { return settings; }

    static constexpr double maximumDelaySeconds = 10.0;

private:
    using Line = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>;
    using Filter = juce::dsp::StateVariableTPTFilter<float>;

    void processPiece (juce::dsp::AudioBlock<float> block) noexcept;
    float delayInSamples() noexcept;
    float lineStep (Line& line, float input, float delay) noexcept;
    float filter (int channel, float input) noexcept;
    float limitCutoff (float cutoffHz) const noexcept;

    juce::dsp::ProcessSpec spec { 0.0, 0, 0 };
    DelayEffectSettings settings;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> delayTimeSmoother { 0.0f };
    std::array<Line, 2> delayLines;
    juce::dsp::DryWetMixer<float> mixer;
    std::array<float, 2> feedbackSamples { 0.0f, 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> wetGainSmoother { 0.0f };
    Filter highPass;
    Filter lowPass;
    DuckerType ducker;
    juce::AudioBuffer<float> keyBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayEffectReferenceWith)
};

using DelayEffectReference = DelayEffectReferenceWith<DuckerReference>;
} // namespace brumo
