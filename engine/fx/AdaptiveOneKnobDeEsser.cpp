/*
 * Reduces sibilance with two bell filters whose cut follows the sibilant level in two bands. For
 * each piece, the detector fills the body, upper and lower band buffers, and bandRms measures
 * them. The levels give each channel a sibilance index and a target cut, which smooth() turns into
 * per-channel reductions published to the atomic meters. Each bell's cut, averaged over the
 * channels, becomes its gain, and the bells then run in series over the piece. prepare() must come
 * first, because process() does nothing while the band buffers are empty.
 */
#include "engine/fx/AdaptiveOneKnobDeEsser.h"

#include "engine/fx/AdaptiveOneKnobDeEsserTest.h"
#include "engine/FilterFrequency.h"
#include "engine/filters/IirCascade.h"

#include <algorithm>
#include <cmath>

namespace brumo
{
namespace
{
// Centre frequencies in Hz and bell Q values, used both for the flat bells in prepare() and for
// the gain-bearing bells in each piece.
constexpr float upperFrequency = 8300.0f, upperQ = 0.9f;
constexpr float lowerFrequency = 4200.0f, lowerQ = 1.1f;

// The RMS of each band on each channel, every sum of squares in index order; the sums
// run side by side in one pass rather than one after the other.
template <int channels>
void bandRms (const juce::AudioBuffer<float>* const* bands, int numSamples, float (&result)[3][2]) noexcept
{
    const float* samples[3][channels];
    float sum[3][channels];
    for (int b = 0; b < 3; ++b)
        for (int c = 0; c < channels; ++c)
            samples[b][c] = bands[b]->getReadPointer (c), sum[b][c] = 0.0f;

    // Sample-major loop: all six sums advance together, yet each sum still adds its squares in
    // index order.
    for (int i = 0; i < numSamples; ++i)
        for (int b = 0; b < 3; ++b)
            for (int c = 0; c < channels; ++c)
                sum[b][c] += samples[b][c][i] * samples[b][c][i];

    for (int b = 0; b < 3; ++b)
        for (int c = 0; c < channels; ++c)
            result[b][c] = std::sqrt (sum[b][c] / static_cast<float> (numSamples));
}

// Index grows roughly with the square of band over body. For band 0.1 and body 0.01, d = 0.1 /
// 0.015001 ≈ 6.67, giving an index of about 36.9. Bands below 0.001 score zero.
float sibilanceIndexOf (float bandRms, float bodyRms) noexcept
{
    if (bandRms < 0.001f)
        return 0.0f;
    const float d = bandRms / (0.05f * bandRms + bodyRms + 0.000001f);
    return 0.8f * d * d + 0.2f * d;
}

float levelDb (float value) noexcept
{
    // Zero, negative and very quiet values all floor at -96 dB.
    if (value <= 0.0f)
        return -96.0f;
    return std::max (20.0f * std::log10 (value), -96.0f);
}
} // namespace

// Registered with the framework's test list wherever the de-esser is linked in.
static AdaptiveOneKnobDeEsserTest adaptiveOneKnobDeEsserTest;

AdaptiveOneKnobDeEsser::AdaptiveOneKnobDeEsser()
{
    clearMeters();
    setAmount (0.35f);
}

void AdaptiveOneKnobDeEsser::setAmount (float newAmount)
{
    // NaN becomes 0, which bypasses processing. Full amount gives a depth of -35 dB, and the
    // default 0.35 gives -12.25 dB.
    amount = std::isnan (newAmount) ? 0.0f : std::clamp (newAmount, 0.0f, 1.0f);
    depthDb = -35.0f * amount;
    curveStartDb = -60.0f;
    updateTimeConstants();
}

void AdaptiveOneKnobDeEsser::updateTimeConstants() noexcept
{
    const auto fs = static_cast<float> (sampleRate);
    // Per-sample one-pole factors for 1.5 ms attack and 30 ms release; at 48 kHz attack is
    // exp(-1/72) ≈ 0.986.
    attackCoefficient = std::exp (-1.0f / (fs * 0.0015f));
    releaseCoefficient = std::exp (-1.0f / (fs * 0.03f));
}

void AdaptiveOneKnobDeEsser::prepare (double newSampleRate, int newMaximumBlockSize, int newNumChannels)
{
    using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;

    sampleRate = newSampleRate;
    maximumBlockSize = std::max (newMaximumBlockSize, 0);
    // Channel count is clamped to 0 ... maxChannels, which also bounds the meter and smoothing
    // arrays.
    numChannels = std::clamp (newNumChannels, 0, maxChannels);

    detector.prepare (sampleRate, maximumBlockSize, numChannels);

    // Flat bells: the coefficient sets are assigned in place from here on, so a block
    // never allocates.
    *upperBell.state = Coefficients::makePeakFilter (sampleRate, limitDesignFrequency (upperFrequency, sampleRate), upperQ, 1.0f);
    *lowerBell.state = Coefficients::makePeakFilter (sampleRate, limitDesignFrequency (lowerFrequency, sampleRate), lowerQ, 1.0f);
    // Bells are prepared for the clamped channel count and block size, and StereoIirFilter keeps
    // at most two channels.
    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (maximumBlockSize),
                                        static_cast<juce::uint32> (numChannels) };
    upperBell.prepare (spec);
    lowerBell.prepare (spec);

    // Band buffers hold one piece each; the last setSize flag avoids reallocating when they are
    // already large enough.
    for (auto* band : { &bodyBand, &upperBand, &lowerBand })
        band->setSize (numChannels, maximumBlockSize, false, false, true);

    updateTimeConstants();
    // reset() also clears the bell state and the smoothed reductions, so a new rate never starts
    // from old state.
    reset();
}

void AdaptiveOneKnobDeEsser::reset()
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

void AdaptiveOneKnobDeEsser::clearMeters() noexcept
{
    for (int b = 0; b < numBands; ++b)
        for (int c = 0; c < maxChannels; ++c)
        {
            gainReductionDb[(size_t) b][(size_t) c].store (0.0f);
            sibilanceIndex[(size_t) b][(size_t) c].store (0.0f);
        }
}

// Odd series to x^7 for |x| ≤ 1. Larger magnitudes fold through atan(x) = π/2 − atan(1/|x|), with
// the sign restored.
float AdaptiveOneKnobDeEsser::fastArctangent (float x) noexcept
{
    if (std::abs (x) <= 1.0f)
    {
        const float x2 = x * x;
        return x * (1.0f - x2 * (0.33333334f - x2 * (0.2f - x2 / 7.0f)));
    }

    const float folded = 1.5707964f - fastArctangent (1.0f / std::abs (x));
    return x < 0.0f ? -folded : folded;
}

void AdaptiveOneKnobDeEsser::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();

    // Before prepare the band buffers are empty and nothing is processed.
    const int channels = std::min ({ buffer.getNumChannels(), numChannels, bodyBand.getNumChannels() });
    // Pieces may not exceed the band buffers, because the detector writes each piece into them.
    const int pieceLength = std::min (maximumBlockSize, bodyBand.getNumSamples());

    // With amount 0, the smoothed reductions and meters keep their last values and the audio
    // passes untouched.
    if (numSamples == 0 || channels == 0 || amount == 0.0f || pieceLength == 0)
        return;

    if (numSamples <= pieceLength)
    {
        processPiece (buffer, channels);
        return;
    }

    // Longer buffers are cut into pieceLength runs, and the last run may be shorter; each run gets
    // its own detection and bell gains.
    for (int start = 0; start < numSamples; start += pieceLength)
    {
        // Refers to the caller's channels; no storage is allocated for up to 32 channels.
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), channels, start,
                                        std::min (pieceLength, numSamples - start));
        processPiece (piece, channels);
    }
}

void AdaptiveOneKnobDeEsser::processPiece (juce::AudioBuffer<float>& piece, int channels) noexcept
{
    using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;
    const int n = piece.getNumSamples();

    // The detector is given the piece and the three band buffers, and bandRms then reads their
    // first n samples.
    detector.process (piece, bodyBand, upperBand, lowerBand, channels, n);

    // The per-sample one-pole factors over the whole block.
    const float attack = std::pow (attackCoefficient, static_cast<float> (n));
    const float release = std::pow (releaseCoefficient, static_cast<float> (n));
    constexpr float degreesToRadians = juce::MathConstants<float>::pi / 180.0f;
    constexpr float halfPi = juce::MathConstants<float>::halfPi;

    auto targetFor = [this] (float bandRms) {
        // dB above -60 is read as degrees, so the arctangent curve bends the cut toward depthDb.
        // At RMS 0.1 (−20 dB), 40° gives atan ≈ 0.61, then 0.61 / (π/2) ≈ 0.39, so amount 0.35
        // targets about -4.7 dB. Below -60 dB the product turns positive and min() clamps it to 0.
        return std::min (depthDb * fastArctangent ((levelDb (bandRms) - curveStartDb) * degreesToRadians) / halfPi, 0.0f);
    };

    // Works on magnitudes: a deeper cut rises with attack and a shallower one falls with release.
    // Values under 1e-6 flush to zero.
    auto smooth = [attack, release] (float target, float previous) {
        const float magnitude = std::abs (target);
        const float s = magnitude > previous ? (1.0f - attack) * magnitude + attack * previous
                                             : (1.0f - release) * magnitude + release * previous;
        return s < 0.000001f ? 0.0f : s;
    };

    float upperSum = 0.0f, lowerSum = 0.0f;

    // Each level is the RMS of this block alone, so short blocks read true levels.
    float levels[3][2] {};
    const juce::AudioBuffer<float>* const bands[] = { &bodyBand, &upperBand, &lowerBand };
    // Any channel count above one takes the stereo sums, which are at most two.
    if (channels > 1)
        bandRms<2> (bands, n, levels);
    else
        bandRms<1> (bands, n, levels);

    for (int c = 0; c < channels; ++c)
    {
        const float body = levels[0][c];
        const float upper = levels[1][c];
        const float lower = levels[2][c];

        const float upperIndex = sibilanceIndexOf (upper, body);
        const float lowerIndex = sibilanceIndexOf (lower, body);

        // A band must score over 15, be at least five times the body and exceed 0.01 RMS.
        const bool upperSibilant = upperIndex > 15.0f && upper > 5.0f * body && upper > 0.01f;
        // The lower band also has to be within a fifth of the upper band's level.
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

        // Sums are negated, so the averages below come out as cuts in dB.
        upperSum -= upperSmoothed;
        lowerSum -= lowerSmoothed;
    }

    // One gain per bell serves all channels, because each bell shares one coefficient set.
    const float upperGainDb = upperSum / static_cast<float> (channels);
    const float lowerGainDb = lowerSum / static_cast<float> (channels);

    // Only the processed channels are wrapped, so extra buffer channels pass through untouched.
    juce::dsp::AudioBlock<float> block (piece.getArrayOfWritePointers(), static_cast<size_t> (channels),
                                        static_cast<size_t> (n));

    *upperBell.state = Coefficients::makePeakFilter (sampleRate, limitDesignFrequency (upperFrequency, sampleRate), upperQ,
                                                     std::pow (10.0f, upperGainDb / 20.0f));
    *lowerBell.state = Coefficients::makePeakFilter (sampleRate, limitDesignFrequency (lowerFrequency, sampleRate), lowerQ,
                                                     std::pow (10.0f, lowerGainDb / 20.0f));

    // Upper bell, then lower bell, in series.
    StereoIirFilter* const bells[] = { &upperBell, &lowerBell };
    // Coefficients are replaced in place while the running state is kept, so gain changes between
    // pieces do not reset the filters.
    IirCascade::process (bells, 2, block);
}
} // namespace brumo
