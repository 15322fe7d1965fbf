#include "tests/engine/dynamics/reference/RmsWindowReference.h"

#include <algorithm>
#include <cmath>

namespace brumo
{
RmsWindowReference::RmsWindowReference() : window (1, 13230)
{
    window.clear();
}

void RmsWindowReference::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    // At least one slot, so the ring stays usable at absurdly low rates.
    windowLength = std::max (1, static_cast<int> (sampleRate * 0.3));
    window.setSize (1, windowLength, false, false, true);
    window.clear();

    // The ring was cleared, so any slot is as good as another once it shrank.
    if (writePosition >= windowLength)
        writePosition = 0;
}

float RmsWindowReference::pushAndMeasure (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    float* ring = window.getWritePointer (0);

    if (block.getNumChannels() > 0)
    {
        const float* input = block.getChannelPointer (0);
        const int numSamples = static_cast<int> (block.getNumSamples());

        for (int i = 0; i < numSamples; ++i)
        {
            ring[writePosition] = input[i];
            if (++writePosition == windowLength)
                writePosition = 0;
        }
    }

    // Summed afresh each time, so no rounding error builds up over a session.
    float sum = 0.0f;
    for (int i = 0; i < windowLength; ++i)
        sum += ring[i] * ring[i];

    return std::sqrt (sum / static_cast<float> (windowLength));
}
} // namespace brumo
