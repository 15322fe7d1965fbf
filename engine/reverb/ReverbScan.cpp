/*
 * Detects sound in a reverb's input by sparse sampling, and keeps a count of trailing silent
 * output samples that carries across blocks.
 */
#include "engine/reverb/ReverbScan.h"

#include <cmath>

namespace brumo
{
namespace
{
constexpr int scanStride = 16;

bool isSilent (float sample) noexcept { return std::abs (sample) <= reverbSilenceThreshold; }
} // namespace

bool reverbScanFindsSound (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    const auto n = static_cast<int> (block.getNumSamples());

    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
    {
        const auto* samples = block.getChannelPointer (channel);
        int i = 0;

        // Stops while more than a stride remains, so the exact loop covers at most the final 16
        // samples; a block of 16 or fewer goes straight there.
        for (; i < n - scanStride; i += scanStride)
            if (! isSilent (samples[i]))
                return true;

        for (; i < n; ++i)
            if (! isSilent (samples[i]))
                return true;
    }

    return false;
}

int countSilentTail (int silentSoFar, const float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        silentSoFar = isSilent (samples[i]) ? silentSoFar + 1 : 0;

    return silentSoFar;
}
} // namespace brumo
