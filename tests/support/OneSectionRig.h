#pragma once

#include "engine/PluginProcessor.h"

#include <memory>

namespace aurelo::test
{
// A processor with every section but one switched off, bypass off and the main knob
// at zero, for stereo blocks of a fixed size at 48 kHz. A rig sets what its test needs
// after construction and then prepares.
struct OneSectionRig
{
    static constexpr double rate = 48000.0;

    OneSectionRig (const juce::String& onlySection, int blockSize);

    void set (const juce::String& parameterId, float plainValue);
    void prepare();

    std::unique_ptr<brumo::PluginProcessor> processor = std::make_unique<brumo::PluginProcessor>();
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
} // namespace aurelo::test
