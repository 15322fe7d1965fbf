/*
 * Builds a knob as a drag-anywhere rotary slider without a text box, binds it to its parameter,
 * and tags its look-and-feel style.
 */
#include "editor/Rotary.h"

namespace brumo
{
Rotary::Rotary (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const char* style)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox),
      attachment (state, parameterId, *this)
{
    getProperties().set ("rotary_style", juce::String (style));
}
} // namespace brumo
