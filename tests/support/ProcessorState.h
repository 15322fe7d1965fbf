#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace aurelo::test
{
// Every parameter's normalised value, in the host's parameter order.
inline std::vector<float> parameterValues (juce::AudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// The host state, as a host would save it.
inline juce::MemoryBlock stateOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace aurelo::test
