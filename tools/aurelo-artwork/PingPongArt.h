#pragma once

#include <juce_graphics/juce_graphics.h>

namespace aurelo
{
// The Ping Pong switch, 735 x 424: a slide switch, off (thumb left, dark track)
// or on (thumb right, lit amber track).
class PingPongArt
{
public:
    static constexpr int width = 735, height = 424;

    static juce::Image draw (bool on);
};
} // namespace aurelo
