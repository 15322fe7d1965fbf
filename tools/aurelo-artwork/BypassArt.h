#pragma once

#include <juce_graphics/juce_graphics.h>

namespace aurelo
{
// The overlay shown while the plug-in is bypassed, 1807 x 1059: a dark veil that
// dims the whole face (the controls stay visible beneath it), and over the
// product name, which is the switch that turns the plug-in back on, a plate
// marked "BYPASSED" with an unlit power symbol.
class BypassArt
{
public:
    static juce::Image draw();
};
} // namespace aurelo
