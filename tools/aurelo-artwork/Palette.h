#pragma once

#include <juce_graphics/juce_graphics.h>

namespace aurelo
{
// The one palette every piece of artwork draws from: a deep burgundy ground,
// amber accents, warm yellow knobs and their desaturated grey twins.
struct Palette
{
    static constexpr juce::uint32 groundDeep = 0xff16040a;
    static constexpr juce::uint32 groundDark = 0xff22070a;
    static constexpr juce::uint32 ground = 0xff2e090c;
    static constexpr juce::uint32 groundWarm = 0xff470d10; // the meters' well colour
    static constexpr juce::uint32 panelTop = 0xff3f0e12;
    static constexpr juce::uint32 panelBottom = 0xff2c080b;
    static constexpr juce::uint32 well = 0xff120305;

    static constexpr juce::uint32 amber = 0xffffaf06;
    static constexpr juce::uint32 amberLight = 0xffffd27a;
    static constexpr juce::uint32 amberDeep = 0xffc77800;
    static constexpr juce::uint32 cream = 0xfff6e3bf;
    static constexpr juce::uint32 label = 0xffe9cfa3;
    static constexpr juce::uint32 labelDim = 0xffa88a6a;

    static constexpr juce::uint32 knobHighlight = 0xfffff0b8;
    static constexpr juce::uint32 knobTop = 0xffffd966;
    static constexpr juce::uint32 knobMid = 0xfff2b92c;
    static constexpr juce::uint32 knobEdge = 0xffc98a0e;
    static constexpr juce::uint32 knobSkirt = 0xff8a5608;
    static constexpr juce::uint32 knobPointer = 0xff3b0a0d;

    static juce::Colour colour (juce::uint32 argb) { return juce::Colour (argb); }
};
} // namespace aurelo
