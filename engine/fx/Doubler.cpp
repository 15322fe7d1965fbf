/*
 * Widens a stereo block. The crossover splits each channel at the crossover frequency, and the
 * high band goes through the delay line. The delayed high band is added to the dry high band on
 * the left and subtracted from it on the right. The mixer blends that result against the stored
 * dry high band by intensity, and then the low band is added back. prepare must run first: with a
 * maximum block size of zero, process returns at once.
 */
#include "engine/fx/Doubler.h"

#include <algorithm>

namespace brumo
{
Doubler::Doubler()
{
    mixer.setMixingRule (juce::dsp::DryWetMixingRule::linear);
    mixer.setWetMixProportion (0.0f);
}

void Doubler::prepare (double newSampleRate, int newMaximumBlockSize)
{
    sampleRate = newSampleRate;
    maximumBlockSize = std::max (newMaximumBlockSize, 0);

    // Sized to one piece, so the n-sample sub-blocks taken in processPiece always fit.
    lowBand.setSize (2, maximumBlockSize, false, false, true);
    dryHighBand.setSize (2, maximumBlockSize, false, false, true);
    mixer.prepare ({ sampleRate, static_cast<juce::uint32> (maximumBlockSize), 2 });
    // Two channels, matching the only layout process accepts.
    crossover.prepare (sampleRate, 2);
    line.prepare();
    reset();
}

void Doubler::reset()
{
    crossover.reset();
    mixer.reset();
    line.reset();
}

void Doubler::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (block.getNumChannels() != 2 || maximumBlockSize == 0)
        return;

    // The mixer's dry store holds one prepared block; longer blocks go in pieces.
    const auto piece = static_cast<size_t> (maximumBlockSize);
    for (size_t start = 0; start < block.getNumSamples(); start += piece)
        processPiece (block.getSubBlock (start, std::min (piece, block.getNumSamples() - start)));
}

void Doubler::processPiece (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto n = block.getNumSamples();
    // Clamped only here; e.g. an intensity of 1.4 acts as 1.
    const float amount = std::clamp (intensity, 0.0f, 1.0f);

    auto low = juce::dsp::AudioBlock<float> (lowBand).getSubBlock (0, n);
    auto dryHigh = juce::dsp::AudioBlock<float> (dryHighBand).getSubBlock (0, n);

    // The high band overwrites block, which the crossover allows.
    crossover.process (block, low, block);

    mixer.setWetMixProportion (amount);
    // Pushed before the line changes block, so the dry store holds the undelayed high band.
    mixer.pushDrySamples (block);
    dryHigh.copyFrom (block);

    // 2 ms at no intensity to 2.5 ms at full, once per block.
    line.setDelay ((amount * 0.5f * 0.001f + 0.002f) * static_cast<float> (sampleRate));

    // At 48000 Hz with amount 0.5 the delay just set is 0.00225 × 48000 = 108 samples; both
    // channels of the high band are delayed in place.
    line.process (block.getChannelPointer (0), block.getChannelPointer (1), static_cast<int> (n));

    // In phase on the left, in opposite phase on the right.
    juce::FloatVectorOperations::add (dryHigh.getChannelPointer (0), block.getChannelPointer (0), (int) n);
    juce::FloatVectorOperations::subtract (dryHigh.getChannelPointer (1), block.getChannelPointer (1), (int) n);
    // block now holds the widened high band, which becomes the wet signal.
    block.copyFrom (dryHigh);

    mixer.mixWetSamples (block);
    // The low band is added unscaled, so it passes unchanged at any intensity.
    block.add (low);
}
} // namespace brumo
