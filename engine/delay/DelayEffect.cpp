#include "engine/delay/DelayEffect.h"

#include "dsp/FloatBits.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace brumo
{
namespace
{
constexpr float duckAttackMs = 20.0f;
constexpr float duckReleaseMs = 250.0f;
const float duckThreshold = std::pow (10.0f, -0.75f); // -15 dB RMS
const float duckedGain = std::pow (10.0f, -0.25f); // -5 dB

using rilk::isPositiveZero;

// The filters' own default rate until the effect is prepared.
constexpr double unpreparedSampleRate = 44100.0;
} // namespace

void DelayEffect::prepare (const juce::dsp::ProcessSpec& newSpec)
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
        line.setMaximumDelayInSamples (maximumDelay);

    delayTimeSmoother.reset (juce::roundToInt (0.5 * spec.sampleRate));
    delayTimeSmoother.setCurrentAndTargetValue (settings.delayMs);

    setParameters (settings);

    wetGainSmoother.reset (static_cast<int> (std::floor (0.05 * spec.sampleRate)));

    keyBuffer.setSize (static_cast<int> (spec.numChannels), static_cast<int> (spec.maximumBlockSize), false, false, true);

    ducker.prepare (spec);
    ducker.setParameters (duckAttackMs, duckReleaseMs, duckThreshold, duckedGain);

    reset();
}

void DelayEffect::reset() noexcept
{
    for (auto& line : delayLines)
        line.reset();

    mixer.reset();
    highPass.reset();
    lowPass.reset();
    ducker.reset();
    feedbackSamples = { 0.0f, 0.0f };
    zeroPushes = { delayLines[0].getTotalSize(), delayLines[1].getTotalSize() };
}

float DelayEffect::limitCutoff (float cutoffHz) const noexcept
{
    // A cutoff at or above half the rate would make the filter unstable (low host
    // rates with the low-pass fully open).
    const auto rate = spec.sampleRate > 0.0 ? spec.sampleRate : unpreparedSampleRate;
    return juce::jlimit (1.0f, static_cast<float> (0.49 * rate), cutoffHz);
}

void DelayEffect::setParameters (const DelayEffectSettings& newSettings) noexcept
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

float DelayEffect::delayInSamples() noexcept
{
    const auto delay = static_cast<float> (spec.sampleRate) * delayTimeSmoother.getNextValue() / 1000.0f;
    return juce::jlimit (0.0f, static_cast<float> (delayLines[0].getMaximumDelayInSamples()), delay);
}

float DelayEffect::lineStep (int index, float input, EchoLine::Split delay) noexcept
{
    auto& line = delayLines[static_cast<size_t> (index)];
    auto& zeros = zeroPushes[static_cast<size_t> (index)];
    zeros = isPositiveZero (input) ? std::min (zeros + 1, line.getTotalSize()) : 0;

    return line.step (input, delay);
}

void DelayEffect::countZeroPushes (int index, const float* pushed, int numSamples) noexcept
{
    int lastSound = -1;
    for (int i = 0; i < numSamples; ++i)
        if (! isPositiveZero (pushed[i]))
            lastSound = i;

    const auto totalSize = delayLines[static_cast<size_t> (index)].getTotalSize();
    auto& zeros = zeroPushes[static_cast<size_t> (index)];
    zeros = lastSound < 0 ? std::min (zeros + numSamples, totalSize) : std::min (numSamples - 1 - lastSound, totalSize);
}

bool DelayEffect::echoPathRests (juce::dsp::AudioBlock<float> block) const noexcept
{
    // With every line, filter state and feedback sample at +0, finite gains and delay
    // times, and only zeros coming in, each step computes +0 echoes and leaves every
    // state value at +0 (zero times a finite coefficient, and a +0 in each sum).
    const auto numChannels = std::min<size_t> (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();

    const auto finite = [] (const auto& smoother) {
        return std::isfinite (smoother.getCurrentValue()) && std::isfinite (smoother.getTargetValue());
    };
    if (! finite (wetGainSmoother) || ! finite (delayTimeSmoother) || ! std::isfinite (settings.feedback)
        || std::signbit (settings.feedback) || ! highPass.restsAtZero() || ! lowPass.restsAtZero())
        return false;

    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        if (zeroPushes[channel] < delayLines[channel].getTotalSize() || ! isPositiveZero (feedbackSamples[channel]))
            return false;

        // Bit tests, so a denormal counts as sound in every denormal mode.
        const auto* samples = block.getChannelPointer (channel);
        for (size_t i = 0; i < numSamples; ++i)
            if (! isPositiveZero (std::abs (samples[i])))
                return false;
    }

    return true;
}

void DelayEffect::restEchoPath (juce::dsp::AudioBlock<float> block) noexcept
{
    // What the echo loop would do with zeros: the echoes are +0, and only the
    // smoothers move. The lines' rings stay where they are, which no read can tell
    // while they hold nothing but +0.
    const auto numChannels = std::min<size_t> (block.getNumChannels(), 2);
    const auto numSamples = static_cast<int> (block.getNumSamples());

    for (size_t channel = 0; channel < numChannels; ++channel)
        juce::FloatVectorOperations::clear (block.getChannelPointer (channel), numSamples);

    for (int i = 0; i < numSamples && delayTimeSmoother.isSmoothing(); ++i)
        delayTimeSmoother.getNextValue();
    for (int i = 0; i < numSamples && wetGainSmoother.isSmoothing(); ++i)
        wetGainSmoother.getNextValue();
}

float DelayEffect::filter (int channel, float input) noexcept
{
    return lowPass.processSample (channel, highPass.processSample (channel, input));
}

void DelayEffect::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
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

void DelayEffect::processPiece (juce::dsp::AudioBlock<float> block) noexcept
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

    if (echoPathRests (block))
    {
        restEchoPath (block);
    }
    else
    {
        const bool pingPong = settings.pingPong && numChannels == 2;
        for (int start = 0; start < numSamples; start += runLength)
            runEchoes (left + start, right != nullptr ? right + start : nullptr, std::min (runLength, numSamples - start), pingPong);
    }

    ducker.process (block, juce::dsp::AudioBlock<const float> (keyBuffer));
    mixer.mixWetSamples (block);

    highPass.snapToZero();
    lowPass.snapToZero();
}
void DelayEffect::runEchoes (float* left, float* right, int numSamples, bool pingPong) noexcept
{
    // The smoothers move on their own, so a stretch's delays and gains can be taken
    // first. A steady delay is worked out once.
    const auto& line = delayLines[0];
    steadyDelay = ! delayTimeSmoother.isSmoothing();
    int smallestWhole, largestWhole;
    if (steadyDelay)
    {
        steadySplit = line.split (delayInSamples());
        smallestWhole = largestWhole = steadySplit.whole;
    }
    else
    {
        smallestWhole = std::numeric_limits<int>::max();
        largestWhole = 0;
        for (int i = 0; i < numSamples; ++i)
        {
            splits[static_cast<size_t> (i)] = line.split (delayInSamples());
            smallestWhole = std::min (smallestWhole, splits[static_cast<size_t> (i)].whole);
            largestWhole = std::max (largestWhole, splits[static_cast<size_t> (i)].whole);
        }
    }

    if (wetGainSmoother.isSmoothing())
        for (int i = 0; i < numSamples; ++i)
            wetGains[static_cast<size_t> (i)] = wetGainSmoother.getNextValue();
    else
        std::fill_n (wetGains.begin(), numSamples, wetGainSmoother.getTargetValue());

    // Where every read of a stretch lies behind its writes (echoes longer than the
    // stretch), the reads go first and only the filters run sample by sample; short
    // delays step one sample at a time.
    for (int start = 0; start < numSamples;)
    {
        auto length = std::min (numSamples - start, line.longestRunAhead (smallestWhole, largestWhole));

        if (length < 1)
        {
            stepOnce (left, right, start, pingPong);
            ++start;
            continue;
        }

        if (pingPong)
            runPingPongAhead (left, right, start, length);
        else if (right != nullptr)
            runAhead<true> (left, right, start, length);
        else
            runAhead<false> (left, right, start, length);
        start += length;
    }
}

void DelayEffect::stepOnce (float* left, float* right, int i, bool pingPong) noexcept
{
    const auto index = static_cast<size_t> (i);
    const auto delay = steadyDelay ? steadySplit : splits[index];
    const auto wet = wetGains[index];

    if (pingPong)
    {
        // One filtered pass per round trip: left after D, right after 2 D, and the
        // subtracted feedback flips the sign of every round trip.
        const auto x = (left[i] + right[i]) * 0.5f * wet - feedbackSamples[0];
        const auto a = lineStep (0, filter (0, x), delay);
        left[i] = a;
        const auto b = lineStep (1, a, delay);
        right[i] = b;
        feedbackSamples[0] = b * settings.feedback;
        return;
    }

    const auto a = lineStep (0, filter (0, left[i] * wet - feedbackSamples[0]), delay);
    left[i] = a;
    feedbackSamples[0] = a * settings.feedback;

    if (right != nullptr)
    {
        const auto b = lineStep (1, filter (1, right[i] * wet - feedbackSamples[1]), delay);
        right[i] = b;
        feedbackSamples[1] = b * settings.feedback;
    }
}

// Both inline, as the stretch loops had them.
inline __attribute__ ((always_inline)) DelayEffect::StretchBuffers DelayEffect::readAhead (int numLines, int start, int numSamples) noexcept
{
    for (size_t c = 0; c < static_cast<size_t> (numLines); ++c)
    {
        auto* out = reads[c].data() + start;
        if (steadyDelay)
            delayLines[c].read (out, steadySplit, numSamples);
        else
            delayLines[c].read (out, splits.data() + start, numSamples);
    }
    return { reads[0].data(), reads[1].data(), pushes[0].data(), pushes[1].data(), wetGains.data() };
}

inline __attribute__ ((always_inline)) void DelayEffect::writeBehind (int numLines, int start, int numSamples) noexcept
{
    for (int c = 0; c < numLines; ++c)
    {
        const auto* pushed = pushes[static_cast<size_t> (c)].data() + start;
        delayLines[static_cast<size_t> (c)].write (pushed, numSamples);
        countZeroPushes (c, pushed, numSamples);
    }
}

template <bool stereo>
void DelayEffect::runAhead (float* left, float* right, int start, int numSamples) noexcept
{
    constexpr int numLines = stereo ? 2 : 1;
    const auto [read0, read1, push0, push1, wet] = readAhead (numLines, start, numSamples);

    // Both channels' filters side by side, their states in locals.
    const auto hp = highPass.getKernel();
    const auto lp = lowPass.getKernel();
    const auto feedback = settings.feedback;
    float h1[2], h2[2], l1[2], l2[2], fb[2];
    for (int c = 0; c < numLines; ++c)
    {
        h1[c] = highPass.state1 (c);
        h2[c] = highPass.state2 (c);
        l1[c] = lowPass.state1 (c);
        l2[c] = lowPass.state2 (c);
        fb[c] = feedbackSamples[static_cast<size_t> (c)];
    }

    for (int i = start; i < start + numSamples; ++i)
    {
        push0[i] = lp.run (l1[0], l2[0], hp.run (h1[0], h2[0], left[i] * wet[i] - fb[0]));
        const auto a = read0[i];
        left[i] = a;
        fb[0] = a * feedback;

        if constexpr (stereo)
        {
            push1[i] = lp.run (l1[1], l2[1], hp.run (h1[1], h2[1], right[i] * wet[i] - fb[1]));
            const auto b = read1[i];
            right[i] = b;
            fb[1] = b * feedback;
        }
    }

    for (int c = 0; c < numLines; ++c)
    {
        highPass.state1 (c) = h1[c];
        highPass.state2 (c) = h2[c];
        lowPass.state1 (c) = l1[c];
        lowPass.state2 (c) = l2[c];
        feedbackSamples[static_cast<size_t> (c)] = fb[c];
    }
    writeBehind (numLines, start, numSamples);
}

void DelayEffect::runPingPongAhead (float* left, float* right, int start, int numSamples) noexcept
{
    const auto [read0, read1, push0, push1, wet] = readAhead (2, start, numSamples);

    const auto hp = highPass.getKernel();
    const auto lp = lowPass.getKernel();
    const auto feedback = settings.feedback;
    auto h1 = highPass.state1 (0), h2 = highPass.state2 (0), l1 = lowPass.state1 (0), l2 = lowPass.state2 (0);
    auto fb = feedbackSamples[0];

    for (int i = start; i < start + numSamples; ++i)
    {
        const auto x = (left[i] + right[i]) * 0.5f * wet[i] - fb;
        push0[i] = lp.run (l1, l2, hp.run (h1, h2, x));
        const auto a = read0[i];
        left[i] = a;
        push1[i] = a;
        const auto b = read1[i];
        right[i] = b;
        fb = b * feedback;
    }

    highPass.state1 (0) = h1;
    highPass.state2 (0) = h2;
    lowPass.state1 (0) = l1;
    lowPass.state2 (0) = l2;
    feedbackSamples[0] = fb;
    writeBehind (2, start, numSamples);
}
} // namespace brumo
