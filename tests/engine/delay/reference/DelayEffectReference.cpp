#include "tests/engine/delay/reference/DelayEffectReference.h"

#include <cmath>

namespace brumo
{
namespace
{
constexpr float duckAttackMs = 20.0f;
constexpr float duckReleaseMs = 250.0f;
const float duckThreshold = std::pow (10.0f, -0.75f); // -15 dB RMS
const float duckedGain = std::pow (10.0f, -0.25f); // -5 dB

// The filters' own default rate until the effect is prepared.
constexpr double unpreparedSampleRate = 44100.0;
} // namespace

template <typename DuckerType>
void DelayEffectReferenceWith<DuckerType>::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    highPass.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    lowPass.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    highPass.prepare (spec);
    lowPass.prepare (spec);

    mixer.setMixingRule (juce::dsp::DryWetMixingRule::balanced);
    mixer.prepare (spec);

    const auto maximumDelay = juce::roundToInt (maximumDelaySeconds * spec.sampleRate);
    for (auto& line : delayLines)
    {
        line.prepare ({ spec.sampleRate, spec.maximumBlockSize, 1 });
        line.setMaximumDelayInSamples (maximumDelay);
    }

    delayTimeSmoother.reset (juce::roundToInt (0.5 * spec.sampleRate));
    delayTimeSmoother.setCurrentAndTargetValue (settings.delayMs);

    setParameters (settings);

    wetGainSmoother.reset (static_cast<int> (std::floor (0.05 * spec.sampleRate)));

    keyBuffer.setSize (static_cast<int> (spec.numChannels), static_cast<int> (spec.maximumBlockSize), false, false, true);

    ducker.prepare (spec);
    ducker.setParameters (duckAttackMs, duckReleaseMs, duckThreshold, duckedGain);

    reset();
}

template <typename DuckerType>
void DelayEffectReferenceWith<DuckerType>::reset() noexcept
{
    for (auto& line : delayLines)
        line.reset();

    mixer.reset();
    highPass.reset();
    lowPass.reset();
    ducker.reset();
    feedbackSamples = { 0.0f, 0.0f };
}

template <typename DuckerType>
float DelayEffectReferenceWith<DuckerType>::limitCutoff (float cutoffHz) const noexcept
{
    // A cutoff at or above half the rate would make the filter unstable (low host
    // rates with the low-pass fully open).
    const auto rate = spec.sampleRate > 0.0 ? spec.sampleRate : unpreparedSampleRate;
    return juce::jlimit (1.0f, static_cast<float> (0.49 * rate), cutoffHz);
}

template <typename DuckerType>
void DelayEffectReferenceWith<DuckerType>::setParameters (const DelayEffectSettings& newSettings) noexcept
{
    settings = newSettings;

    delayTimeSmoother.setTargetValue (settings.delayMs);

    highPass.setCutoffFrequency (limitCutoff (settings.highPassHz));
    lowPass.setCutoffFrequency (limitCutoff (settings.lowPassHz));

    // Never below an even balance, where the balanced rule passes dry and wet at
    // full level: the echoes are added and the dry signal is never lowered.
    mixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, std::max (settings.mix, 0.5f)));

    // The echo level is applied where the signal enters the loop, so echoes
    // already circulating keep theirs.
    wetGainSmoother.setTargetValue (std::min (1.0f, 2.0f * settings.mix));
}

template <typename DuckerType>
float DelayEffectReferenceWith<DuckerType>::delayInSamples() noexcept
{
    const auto delay = static_cast<float> (spec.sampleRate) * delayTimeSmoother.getNextValue() / 1000.0f;
    return juce::jlimit (0.0f, static_cast<float> (delayLines[0].getMaximumDelayInSamples()), delay);
}

template <typename DuckerType>
float DelayEffectReferenceWith<DuckerType>::lineStep (Line& line, float input, float delay) noexcept
{
    line.pushSample (0, input);
    line.setDelay (delay);
    return line.popSample (0);
}

template <typename DuckerType>
float DelayEffectReferenceWith<DuckerType>::filter (int channel, float input) noexcept
{
    return lowPass.processSample (channel, highPass.processSample (channel, input));
}

template <typename DuckerType>
void DelayEffectReferenceWith<DuckerType>::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (context.isBypassed)
        return;

    // Blocks longer than prepared run in prepared-size pieces, so the key buffer and
    // the mixer's dry store always fit.
    const auto block = context.getOutputBlock();
    const auto total = block.getNumSamples();
    const auto piece = spec.maximumBlockSize > 0 ? static_cast<size_t> (spec.maximumBlockSize) : total;

    for (size_t start = 0; start < total; start += piece)
        processPiece (block.getSubBlock (start, std::min (piece, total - start)));
}

template <typename DuckerType>
void DelayEffectReferenceWith<DuckerType>::processPiece (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numChannels = static_cast<int> (block.getNumChannels());
    const auto numSamples = static_cast<int> (block.getNumSamples());

    if (numChannels == 0 || numSamples == 0)
        return;

    keyBuffer.setSize (numChannels, numSamples, false, false, true);
    for (int channel = 0; channel < numChannels; ++channel)
        keyBuffer.copyFrom (channel, 0, block.getChannelPointer (static_cast<size_t> (channel)), numSamples);

    mixer.pushDrySamples (block);

    auto* left = block.getChannelPointer (0);
    auto* right = numChannels > 1 ? block.getChannelPointer (1) : nullptr;

    if (settings.pingPong && numChannels == 2)
    {
        // One filtered pass per round trip: left after D, right after 2 D, and the
        // subtracted feedback flips the sign of every round trip.
        for (int i = 0; i < numSamples; ++i)
        {
            const auto wet = wetGainSmoother.getNextValue();
            const auto x = (left[i] + right[i]) * 0.5f * wet - feedbackSamples[0];
            const auto delay = delayInSamples();
            const auto a = lineStep (delayLines[0], filter (0, x), delay);
            left[i] = a;
            const auto b = lineStep (delayLines[1], a, delay);
            right[i] = b;
            feedbackSamples[0] = b * settings.feedback;
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto delay = delayInSamples();
            const auto wet = wetGainSmoother.getNextValue();

            const auto a = lineStep (delayLines[0], filter (0, left[i] * wet - feedbackSamples[0]), delay);
            left[i] = a;
            feedbackSamples[0] = a * settings.feedback;

            if (right != nullptr)
            {
                const auto b = lineStep (delayLines[1], filter (1, right[i] * wet - feedbackSamples[1]), delay);
                right[i] = b;
                feedbackSamples[1] = b * settings.feedback;
            }
        }
    }

    ducker.process (block, juce::dsp::AudioBlock<const float> (keyBuffer));
    mixer.mixWetSamples (block);

    highPass.snapToZero();
    lowPass.snapToZero();
}
template class DelayEffectReferenceWith<DuckerReference>;
template class DelayEffectReferenceWith<Ducker>;
} // namespace brumo
