#pragma once

#include "engine/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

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
// Sets a parameter by its plain (unnormalised) value, as the editor's controls do.
inline void setPlain (brumo::PluginProcessor& processor, const juce::String& parameterId, float plainValue)
{
    auto* parameter = processor.valueTreeState.getParameter (parameterId);
    ASSERT_NE (parameter, nullptr) << parameterId;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}
} // namespace aurelo::test
