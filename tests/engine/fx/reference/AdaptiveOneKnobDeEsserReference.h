/*
 * Defines a one-filter-at-a-time de-esser and its band splitter, against which the interleaved
 * filters are checked. The splitter runs three mono band-pass filters per channel into three
 * scratch buffers. From each piece's band RMS levels, the de-esser derives a sibilance index, a
 * target reduction and a smoothed reduction per channel. It then averages the reductions over the
 * channels into the gains of two peak filters, which it applies in place. prepare must run before
 * process; until then the scratch buffers are empty and process leaves the audio untouched.
 */
#pragma once

// Today's de-esser as it ran with the framework's filters, one channel and one filter
// at a time: the reference the interleaved filters must match bit for bit.

#include "engine/FilterFrequency.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace brumo::reference
{

// The de-esser's detector: per channel, band-passes at 300 Hz (body), 8300 Hz (upper
// sibilance) and 4200 Hz (lower sibilance), each with its own running state.
class DeEsserBandSplitterReference
{
public:
    static constexpr int maxChannels = 2;

    DeEsserBandSplitterReference();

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
    using Filter = juce::dsp::IIR::Filter<float>;

    // There is one mono filter per band per channel, so each keeps its own running state. Channels
    // beyond preparedChannels get coefficients designed but are never run.
    std::array<Filter, maxChannels> body, upper, lower;
    // Caps how many channels process touches. It stays 0 until prepare runs, so an unprepared
    // splitter writes nothing.
    int preparedChannels = 0;
};

namespace splitterDetail
{
// Wraps the raw channel pointers in one-channel audio blocks, so the filter reads and writes
// without copying. Because the context is non-replacing, the input channel is left unchanged.
inline void runBandPass (juce::dsp::IIR::Filter<float>& filter, const float* input, float* output, int numSamples) noexcept
{
    const float* inputs[] = { input };
    float* outputs[] = { output };
    juce::dsp::AudioBlock<const float> in (inputs, 1, static_cast<size_t> (numSamples));
    juce::dsp::AudioBlock<float> out (outputs, 1, static_cast<size_t> (numSamples));
    filter.process (juce::dsp::ProcessContextNonReplacing<float> (in, out));
}
} // namespace splitterDetail
using namespace splitterDetail;

inline DeEsserBandSplitterReference::DeEsserBandSplitterReference() = default;

// Designs and prepares all maxChannels channels whatever numChannels is, so only preparedChannels
// limits which ones process runs.
inline void DeEsserBandSplitterReference::prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;
    preparedChannels = std::clamp (numChannels, 0, maxChannels);

    // Each filter is mono, so the spec declares one channel; a negative block size becomes 0.
    const juce::dsp::ProcessSpec monoSpec { sampleRate, static_cast<juce::uint32> (std::max (maximumBlockSize, 0)), 1 };

    for (int c = 0; c < maxChannels; ++c)
    {
        // Assigning into the existing sets keeps them shared with nothing else and
        // changes the order before prepare resizes the filter state.
        *body[(size_t) c].coefficients = Coefficients::makeBandPass (sampleRate, limitDesignFrequency (300.0f, sampleRate), 0.5f);
        *upper[(size_t) c].coefficients = Coefficients::makeBandPass (sampleRate, limitDesignFrequency (8300.0f, sampleRate), 0.9f);
        *lower[(size_t) c].coefficients = Coefficients::makeBandPass (sampleRate, limitDesignFrequency (4200.0f, sampleRate), 1.1f);

        body[(size_t) c].prepare (monoSpec);
        upper[(size_t) c].prepare (monoSpec);
        lower[(size_t) c].prepare (monoSpec);
    }
}

// Clears the running state of every filter, unused channels included; the coefficients are kept.
inline void DeEsserBandSplitterReference::reset()
{
    for (int c = 0; c < maxChannels; ++c)
    {
        body[(size_t) c].reset();
        upper[(size_t) c].reset();
        lower[(size_t) c].reset();
    }
}

inline void DeEsserBandSplitterReference::process (const juce::AudioBuffer<float>& input,
                                   juce::AudioBuffer<float>& bodyBand,
                                   juce::AudioBuffer<float>& upperBand,
                                   juce::AudioBuffer<float>& lowerBand,
                                   int numChannels,
                                   int numSamples) noexcept
{
    // The channel count is capped by what prepare allowed. The input and all three band buffers
    // must hold at least that many channels and numSamples samples.
    const int channels = std::min (numChannels, preparedChannels);

    for (int c = 0; c < channels; ++c)
    {
        const float* in = input.getReadPointer (c);
        runBandPass (body[(size_t) c], in, bodyBand.getWritePointer (c), numSamples);
        runBandPass (upper[(size_t) c], in, upperBand.getWritePointer (c), numSamples);
        runBandPass (lower[(size_t) c], in, lowerBand.getWritePointer (c), numSamples);
    }
}

// One-knob de-esser: compares two sibilance bands (8300 Hz, 4200 Hz) with a body band
// (300 Hz) per channel, turns a loud sibilance band into a reduction through an
// arctangent curve whose depth the knob sets, and cuts the block with two bells.
// No latency. Reductions and sibilance indexes are published for the editor.
class AdaptiveOneKnobDeEsserReference
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int numBands = 2; // 0: upper (8300 Hz), 1: lower (4200 Hz)

    AdaptiveOneKnobDeEsserReference();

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
    using Bell = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    void updateTimeConstants() noexcept;
    void processPiece (juce::AudioBuffer<float>& piece, int channels) noexcept;
    void clearMeters() noexcept;

    // These are defaults until prepare runs. process uses the band buffers' size, not these
    // fields, to tell whether prepare ran.
    double sampleRate = 44100.0;
    int maximumBlockSize = 512;
    int numChannels = 2;

    // The knob, in 0..1. At zero, process returns without touching the audio, the meters or the
    // smoothed reductions.
    float amount = 0.35f;
    // The largest reduction the curve can request, which is -35 dB at full amount.
    float depthDb = 0.0f;
    // The band level in dB where the curve starts. Levels below it give a positive target, which
    // targetFor clips to 0.
    float curveStartDb = -60.0f;
    // These are per-sample one-pole factors; processPiece raises them to the power of the piece
    // length.
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;

    DeEsserBandSplitterReference detector;
    // Scratch outputs of the detector, sized in prepare to numChannels by maximumBlockSize. Their
    // size also bounds the piece length and channel count in process.
    juce::AudioBuffer<float> bodyBand, upperBand, lowerBand;

    // Smoothed reduction magnitudes in dB, always zero or positive, indexed [band][channel]. They
    // carry over across pieces and blocks until reset.
    std::array<std::array<float, maxChannels>, numBands> smoothedReductionDb {};

    // Each duplicates one peak filter over the prepared channels, and every channel shares that
    // bell's single coefficient set.
    Bell upperBell, lowerBell;

    JUCE_DECLARE_NON_COPYABLE (AdaptiveOneKnobDeEsserReference)
};

namespace deEsserDetail
{
constexpr float upperFrequency = 8300.0f, upperQ = 0.9f;
constexpr float lowerFrequency = 4200.0f, lowerQ = 1.1f;

// Callers pass a positive count; processPiece never receives an empty piece, because process
// returns early on zero samples.
inline float rms (const float* samples, int numSamples) noexcept
{
    float sum = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        sum += samples[i] * samples[i];
    return std::sqrt (sum / static_cast<float> (numSamples));
}

inline float sibilanceIndexOf (float bandRms, float bodyRms) noexcept
{
    if (bandRms < 0.001f)
        return 0.0f;
    const float d = bandRms / (0.05f * bandRms + bodyRms + 0.000001f);
    return 0.8f * d * d + 0.2f * d;
}

// Zero or negative input returns the floor directly, so log10 only ever sees positive values.
// Example: an RMS of 0.1 gives -20 dB.
inline float levelDb (float value) noexcept
{
    if (value <= 0.0f)
        return -96.0f;
    return std::max (20.0f * std::log10 (value), -96.0f);
}
} // namespace deEsserDetail
using namespace deEsserDetail;


inline AdaptiveOneKnobDeEsserReference::AdaptiveOneKnobDeEsserReference()
{
    clearMeters();
    setAmount (0.35f);
}

inline void AdaptiveOneKnobDeEsserReference::setAmount (float newAmount)
{
    amount = std::isnan (newAmount) ? 0.0f : std::clamp (newAmount, 0.0f, 1.0f);
    depthDb = -35.0f * amount;
    curveStartDb = -60.0f;
    updateTimeConstants();
}

// Sets one-pole factors for a 1.5 ms attack and a 30 ms release. Example at 48 kHz: attack is
// exp(-1/72) ≈ 0.9862 and release is exp(-1/1440) ≈ 0.99931.
inline void AdaptiveOneKnobDeEsserReference::updateTimeConstants() noexcept
{
    const auto fs = static_cast<float> (sampleRate);
    attackCoefficient = std::exp (-1.0f / (fs * 0.0015f));
    releaseCoefficient = std::exp (-1.0f / (fs * 0.03f));
}

// Clamps the channel count to 0..2 and a negative block size to 0; a zero block size leaves the
// band buffers empty, so process then does nothing. It finishes with reset, so the smoothed
// reductions, meters, filter states and scratch bands all start at zero.
inline void AdaptiveOneKnobDeEsserReference::prepare (double newSampleRate, int newMaximumBlockSize, int newNumChannels)
{
    using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;

    sampleRate = newSampleRate;
    maximumBlockSize = std::max (newMaximumBlockSize, 0);
    numChannels = std::clamp (newNumChannels, 0, maxChannels);

    detector.prepare (sampleRate, maximumBlockSize, numChannels);

    // Flat bells: the coefficient sets are assigned in place from here on, so a block
    // never allocates.
    *upperBell.state = Coefficients::makePeakFilter (sampleRate, limitDesignFrequency (upperFrequency, sampleRate), upperQ, 1.0f);
    *lowerBell.state = Coefficients::makePeakFilter (sampleRate, limitDesignFrequency (lowerFrequency, sampleRate), lowerQ, 1.0f);
    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (maximumBlockSize),
                                        static_cast<juce::uint32> (numChannels) };
    upperBell.prepare (spec);
    lowerBell.prepare (spec);

    // Resizes without keeping the old content, clears any extra space, and avoids reallocating
    // when the buffer is already large enough.
    for (auto* band : { &bodyBand, &upperBand, &lowerBand })
        band->setSize (numChannels, maximumBlockSize, false, false, true);

    updateTimeConstants();
    reset();
}

inline void AdaptiveOneKnobDeEsserReference::reset()
{
    detector.reset();
    upperBell.reset();
    lowerBell.reset();

    for (auto& band : smoothedReductionDb)
        band.fill (0.0f);

    clearMeters();

    bodyBand.clear();
    upperBand.clear();
    lowerBand.clear();
}

inline void AdaptiveOneKnobDeEsserReference::clearMeters() noexcept
{
    for (int b = 0; b < numBands; ++b)
        for (int c = 0; c < maxChannels; ++c)
        {
            gainReductionDb[(size_t) b][(size_t) c].store (0.0f);
            sibilanceIndex[(size_t) b][(size_t) c].store (0.0f);
        }
}

// For |x| ≤ 1 this is the series x - x³/3 + x⁵/5 - x⁷/7 in nested form. Larger magnitudes fold
// through ±(π/2 - atan(1/|x|)), and the inner call then falls in the series branch. Example: x = 2
// gives π/2 minus the series at 0.5. Infinite x gives ±π/2.
inline float AdaptiveOneKnobDeEsserReference::fastArctangent (float x) noexcept
{
    if (std::abs (x) <= 1.0f)
    {
        const float x2 = x * x;
        return x * (1.0f - x2 * (0.33333334f - x2 * (0.2f - x2 / 7.0f)));
    }

    const float folded = 1.5707964f - fastArctangent (1.0f / std::abs (x));
    return x < 0.0f ? -folded : folded;
}

// The piece length is the smaller of the prepared maximum and the band buffer length. Example:
// 1200 samples in pieces of 512 run as 512, 512 and 176, and each piece gets its own RMS,
// reduction update and bell coefficients. A zero amount returns early and leaves the meters as
// they were.
inline void AdaptiveOneKnobDeEsserReference::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();

    // Before prepare the band buffers are empty and nothing is processed.
    const int channels = std::min ({ buffer.getNumChannels(), numChannels, bodyBand.getNumChannels() });
    const int pieceLength = std::min (maximumBlockSize, bodyBand.getNumSamples());

    if (numSamples == 0 || channels == 0 || amount == 0.0f || pieceLength == 0)
        return;

    // A block that fits is processed directly on the caller's buffer, without building a referring
    // buffer.
    if (numSamples <= pieceLength)
    {
        processPiece (buffer, channels);
        return;
    }

    for (int start = 0; start < numSamples; start += pieceLength)
    {
        // Refers to the caller's channels; no storage is allocated for up to 32 channels.
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), channels, start,
                                        std::min (pieceLength, numSamples - start));
        processPiece (piece, channels);
    }
}

// Splits the piece into bands and derives a reduction for each sibilance band on each channel,
// publishing the meters along the way. It then sets both bells to the channel-averaged reductions
// and runs them in place over the same block.
inline void AdaptiveOneKnobDeEsserReference::processPiece (juce::AudioBuffer<float>& piece, int channels) noexcept
{
    using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;
    const int n = piece.getNumSamples();

    detector.process (piece, bodyBand, upperBand, lowerBand, channels, n);

    // The per-sample one-pole factors over the whole block.
    const float attack = std::pow (attackCoefficient, static_cast<float> (n));
    const float release = std::pow (releaseCoefficient, static_cast<float> (n));
    constexpr float degreesToRadians = juce::MathConstants<float>::pi / 180.0f;
    constexpr float halfPi = juce::MathConstants<float>::halfPi;

    // Reads the dB above curveStartDb as degrees. Example: a level of -20 dB is 40° above -60,
    // which is 0.698 rad; its arctangent ≈ 0.61, and 0.61 / 1.571 ≈ 0.39, giving 0.39 × -12.25 ≈
    // -4.75 dB. At 90° the fraction is about 0.64 of depthDb.
    auto targetFor = [this] (float bandRms) {
        return std::min (depthDb * fastArctangent ((levelDb (bandRms) - curveStartDb) * degreesToRadians) / halfPi, 0.0f);
    };

    // Works on magnitudes: a rising magnitude follows the attack factor and a falling one the
    // release factor. Values under 1e-6 snap to 0, so a decayed reduction ends at exactly zero.
    // Example: with release 0.70, 4 dB falls to 2.8 dB after one piece with no target.
    auto smooth = [attack, release] (float target, float previous) {
        const float magnitude = std::abs (target);
        const float s = magnitude > previous ? (1.0f - attack) * magnitude + attack * previous
                                             : (1.0f - release) * magnitude + release * previous;
        return s < 0.000001f ? 0.0f : s;
    };

    // Each sum adds the negated reductions, so it stays at or below 0 and averages to a gain in
    // dB.
    float upperSum = 0.0f, lowerSum = 0.0f;

    for (int c = 0; c < channels; ++c)
    {
        // Each level is the RMS of this block alone, so short blocks read true levels.
        const float body = rms (bodyBand.getReadPointer (c), n);
        const float upper = rms (upperBand.getReadPointer (c), n);
        const float lower = rms (lowerBand.getReadPointer (c), n);

        const float upperIndex = sibilanceIndexOf (upper, body);
        const float lowerIndex = sibilanceIndexOf (lower, body);

        // A band counts as sibilant only when its index, its ratio to the body and its absolute
        // level all pass their limits. The lower band must also reach a fifth of the upper band's
        // RMS. A band that fails gets a target of 0, so its reduction releases toward zero.
        const bool upperSibilant = upperIndex > 15.0f && upper > 5.0f * body && upper > 0.01f;
        const bool lowerSibilant = lowerIndex > 15.0f && lower > 5.0f * body && lower > 0.01f && lower > 0.2f * upper;

        auto& upperSmoothed = smoothedReductionDb[0][(size_t) c];
        auto& lowerSmoothed = smoothedReductionDb[1][(size_t) c];
        upperSmoothed = smooth (upperSibilant ? targetFor (upper) : 0.0f, upperSmoothed);
        lowerSmoothed = smooth (lowerSibilant ? targetFor (lower) : 0.0f, lowerSmoothed);

        // 0 - s rather than -s: no reduction reads +0, not -0.
        gainReductionDb[0][(size_t) c].store (0.0f - upperSmoothed);
        sibilanceIndex[0][(size_t) c].store (upperIndex);
        gainReductionDb[1][(size_t) c].store (0.0f - lowerSmoothed);
        sibilanceIndex[1][(size_t) c].store (lowerIndex);

        upperSum -= upperSmoothed;
        lowerSum -= lowerSmoothed;
    }

    // Both bells take the average over the channels, so every channel is cut alike. Example:
    // reductions of 6 dB and 2 dB average to -4 dB, a peak gain of 10^(-0.2) ≈ 0.631.
    const float upperGainDb = upperSum / static_cast<float> (channels);
    const float lowerGainDb = lowerSum / static_cast<float> (channels);

    juce::dsp::AudioBlock<float> block (piece.getArrayOfWritePointers(), static_cast<size_t> (channels),
                                        static_cast<size_t> (n));
    const juce::dsp::ProcessContextReplacing<float> context (block);

    *upperBell.state = Coefficients::makePeakFilter (sampleRate, limitDesignFrequency (upperFrequency, sampleRate), upperQ,
                                                     std::pow (10.0f, upperGainDb / 20.0f));
    // Both bells use the same replacing context, so the lower bell filters the upper bell's
    // output.
    upperBell.process (context);

    *lowerBell.state = Coefficients::makePeakFilter (sampleRate, limitDesignFrequency (lowerFrequency, sampleRate), lowerQ,
                                                     std::pow (10.0f, lowerGainDb / 20.0f));
    lowerBell.process (context);
}
} // namespace brumo::reference
