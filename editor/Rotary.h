#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace brumo
{
/** A knob: a rotary slider bound to one parameter of the processor's parameter tree,
    drawn by the look-and-feel in the style held in its "rotary_style" property
    ("knob1" to "knob5"). An id that names no parameter leaves it unbound; it still
    draws and drags. */
struct Rotary : public juce::Slider
{
    Rotary (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const char* style);

    juce::AudioProcessorValueTreeState::SliderAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Rotary)
};
} // namespace brumo
