/*
 * Measures each piece's high-band level through a 7200 Hz high-pass detector, keeps those levels
 * in a ring covering about two seconds, and pulls the air shelf's boost back with a smoothstep
 * when a piece is bright against the ring's mean. prepare() must run first, because it designs the
 * coefficient sets, sizes the ring and sizes the analysis buffer. process() cuts long blocks into
 * pieces of the prepared size. processThen() instead runs the caller's leaders fused with the
 * detector, and its followers fused with the shelf and dip, in one cascade. The shelf gain is
 * smoothed once per piece, so the result depends on how blocks are cut.
 */
#include "engine/eq/AdaptiveAirEq.h"

#include "engine/FilterFrequency.h"
#include "engine/filters/IirCascade.h"

#include <algorithm>
#include <cmath>

namespace brumo
{
namespace
{
constexpr float shelfFrequency = 8450.0f, shelfQ = 0.7f;
constexpr float dipFrequency = 5670.0f, dipQ = 0.57f;
constexpr float detectorFrequency = 7200.0f, detectorQ = 0.707f;
// Pieces measured below this are kept out of the history and never pull the boost back; it is also
// the mean while the history is empty.
constexpr float historyFloorDb = -50.0f;

} // namespace

AdaptiveAirEq::AdaptiveAirEq() = default;

void AdaptiveAirEq::setIntensity (float proportion) noexcept
{
    intensity = proportion;
}

void AdaptiveAirEq::prepare (const juce::dsp::ProcessSpec& spec)
{
    using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;

    sampleRate = spec.sampleRate;
    maximumBlockSize = static_cast<int> (spec.maximumBlockSize);
    numChannels = static_cast<int> (spec.numChannels);

    // Second-order sets before preparing, so the filters size their state for them; later
    // blocks assign new values into the same sets without allocating.
    *airShelf.state = Coefficients::makeHighShelf (sampleRate, limitDesignFrequency (shelfFrequency, sampleRate), shelfQ, 1.0f);
    *presencePeak.state = Coefficients::makePeakFilter (sampleRate, limitDesignFrequency (dipFrequency, sampleRate), dipQ, 1.0f);
    *detectorHighPass.state = Coefficients::makeHighPass (sampleRate, limitDesignFrequency (detectorFrequency, sampleRate), detectorQ);
    airShelf.prepare (spec);
    presencePeak.prepare (spec);
    detectorHighPass.prepare ({ spec.sampleRate, spec.maximumBlockSize, 1 });

    // About two seconds of full-size blocks; at least one so the history stays bounded.
    historyLength = maximumBlockSize > 0 ? static_cast<int> (2.0 * sampleRate / maximumBlockSize) : 1;
    historyLength = std::max (historyLength, 1);
    // One slot beyond historyLength, because addToHistory writes the new level before it drops the
    // oldest.
    levelHistory.assign (static_cast<size_t> (historyLength) + 1, 0.0f);
    historyStart = historyCount = 0;
    levelSum = 0.0f;
    smoothedShelfGainDb = 0.0f;

    analysisBuffer.setSize (1, std::max (maximumBlockSize, 1), false, false, true);
    setIntensity (intensity);
}

void AdaptiveAirEq::reset()
{
    airShelf.reset();
    presencePeak.reset();
    detectorHighPass.reset();
    historyStart = historyCount = 0;
    levelSum = 0.0f;
    smoothedShelfGainDb = 0.0f;
}

void AdaptiveAirEq::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto block = context.getOutputBlock();
    // Only prepared channels are filtered; extra channels of a wider block pass through unchanged.
    const auto channels = std::min (block.getNumChannels(), static_cast<size_t> (std::max (numChannels, 0)));
    if (channels == 0 || levelHistory.empty())
        return;

    block = block.getSubsetChannelBlock (0, channels);
    const auto piece = static_cast<size_t> (std::max (maximumBlockSize, 1));

    // A block longer than prepared is taken as several blocks of the prepared size.
    size_t start = 0;
    // A do-while, so an empty block still runs one piece: its level of -100 dB is not recorded,
    // but the gain smoothing still advances. Example: 1200 samples with 512 prepared give pieces
    // of 512, 512 and 176.
    do
    {
        processPiece (block.getSubBlock (start, std::min (piece, block.getNumSamples() - start)));
        start += piece;
    } while (start < block.getNumSamples());
}

bool AdaptiveAirEq::processThen (const juce::dsp::ProcessContextReplacing<float>& context, StereoIirFilter* const* leaders,
                                 int numLeaders, StereoIirFilter* const* followers, int numFollowers) noexcept
{
    const auto block = context.getOutputBlock();
    const auto channels = std::min (block.getNumChannels(), static_cast<size_t> (std::max (numChannels, 0)));
    // The fused path needs the whole block within one prepared piece, every block channel
    // prepared, and followers that fit the series array in processPiece.
    const bool onePass = channels == block.getNumChannels() && channels > 0 && ! levelHistory.empty()
                         && block.getNumSamples() <= static_cast<size_t> (std::max (maximumBlockSize, 1))
                         && numFollowers >= 0 && numFollowers <= maxFollowers;
    if (! onePass)
    {
        IirCascade::process (leaders, numLeaders, block);
        process (context);
        return false;
    }

    processPiece (block, followers, numFollowers, leaders, numLeaders);
    return true;
}

float AdaptiveAirEq::measureHighBandDb (const juce::dsp::AudioBlock<float>& block, StereoIirFilter* const* leaders,
                                        int numLeaders) noexcept
{
    const auto n = block.getNumSamples();
    if (n == 0)
        return -100.0f;

    float* analysis = analysisBuffer.getWritePointer (0);
    if (numLeaders > 0)
    {
        // The leaders filter the block in place, and channel 0 of their output feeds the detector
        // into analysis in the same pass.
        IirCascade::processWithBranch (leaders, numLeaders, block, detectorHighPass, analysis);
    }
    else
    {
        std::copy_n (block.getChannelPointer (0), n, analysis);
        auto analysisBlock = juce::dsp::AudioBlock<float> (analysisBuffer).getSubBlock (0, n);
        detectorHighPass.process (juce::dsp::ProcessContextReplacing<float> (analysisBlock));
    }

    double sum = 0.0;
    // Only channel 0 is measured; each square is rounded in float before the double sum.
    for (size_t i = 0; i < n; ++i)
        sum += static_cast<double> (analysis[i] * analysis[i]);

    const auto root = static_cast<float> (std::sqrt (sum / static_cast<double> (n)));
    if (root == 0.0f)
        return -100.0f;
    // Example: an RMS of 0.01 gives -40 dB; silence and anything below -100 dB give -100.
    return std::max (20.0f * std::log10 (root), -100.0f);
}

void AdaptiveAirEq::addToHistory (float levelDb) noexcept
{
    const int capacity = static_cast<int> (levelHistory.size());
    // levelSum is a running total: the oldest entry is subtracted as it leaves rather than the
    // ring being re-summed.
    levelHistory[(size_t) ((historyStart + historyCount) % capacity)] = levelDb;
    ++historyCount;
    levelSum += levelDb;

    if (historyCount > historyLength)
    {
        levelSum -= levelHistory[(size_t) historyStart];
        historyStart = (historyStart + 1) % capacity;
        --historyCount;
    }
}

void AdaptiveAirEq::processPiece (juce::dsp::AudioBlock<float> block, StereoIirFilter* const* followers, int numFollowers,
                                  StereoIirFilter* const* leaders, int numLeaders) noexcept
{
    using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;

    const float level = measureHighBandDb (block, leaders, numLeaders);
    if (level >= historyFloorDb)
        addToHistory (level);

    const float mean = historyCount > 0 ? levelSum / static_cast<float> (historyCount) : historyFloorDb;
    // The fade spans 44 dB centred 12 dB above the mean; with a mean of -30 dB it runs from -40 to
    // +4 dB.
    const float fadeStart = mean + 12.0f - 22.0f;
    const float fadeEnd = mean + 12.0f + 22.0f;

    // Only a boost is pulled back, and only by blocks that count in the history.
    float target = shelfGainRange.convertFrom0to1 (intensity);
    if (target > 0.0f && level >= historyFloorDb && level > fadeStart)
    {
        if (level >= fadeEnd)
            target = 0.0f;
        else
        {
            const float u = (level - fadeStart) / 44.0f;
            // Smoothstep on u: at u = 0.5 half the boost remains, and at u = 0 all of it.
            target *= 1.0f - (3.0f - 2.0f * u) * u * u;
        }
    }

    // One pole per piece: each piece moves the gain 20% of the way towards target.
    smoothedShelfGainDb = (1.0f - smoothing) * target + smoothing * smoothedShelfGainDb;

    const float shelfGain = smoothedShelfGainDb > -100.0f ? std::pow (10.0f, smoothedShelfGainDb / 20.0f) : 0.0f;
    // The dip applies only from the flat position up. Intensity 0.75 maps 0.25 to -1.5 dB, and
    // intensity 1 maps 0 to -3 dB.
    const float dipGain = intensity >= 0.5f ? std::pow (10.0f, peakGainRange.convertFrom0to1 (1.0f - intensity) / 20.0f) : 1.0f;

    *airShelf.state = Coefficients::makeHighShelf (sampleRate, limitDesignFrequency (shelfFrequency, sampleRate), shelfQ, shelfGain);
    *presencePeak.state = Coefficients::makePeakFilter (sampleRate, limitDesignFrequency (dipFrequency, sampleRate), dipQ, dipGain);

    // Shelf and dip first, then up to maxFollowers followers; processThen bounds numFollowers, and
    // process passes none.
    StereoIirFilter* series[2 + maxFollowers] = { &airShelf, &presencePeak };
    std::copy (followers, followers + numFollowers, series + 2);
    IirCascade::process (series, 2 + numFollowers, block);
}
} // namespace brumo
