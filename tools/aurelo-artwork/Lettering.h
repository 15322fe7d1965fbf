#pragma once

#include <juce_graphics/juce_graphics.h>

namespace aurelo
{
// Text as outlines in the embedded Lexend face. Every word in the artwork goes
// through here, so it is filled as a path like any other shape.
class Lettering
{
public:
    // The glyph outlines of a line of text whose capital letters are capHeight
    // tall, with extra spacing between letters as a fraction of capHeight, centred
    // on (centreX, centreY) by its capitals (descenders hang below).
    static juce::Path centred (const juce::String& text, float capHeight, float centreX, float centreY,
                               float tracking = 0.0f);

    // The same, starting at the left (justification left) or ending at the right.
    static juce::Path aligned (const juce::String& text, float capHeight, float x, float centreY,
                               juce::Justification justification, float tracking = 0.0f);

    static float width (const juce::String& text, float capHeight, float tracking = 0.0f);

private:
    static juce::Path line (const juce::String& text, float capHeight, float tracking);
    static const juce::Typeface::Ptr& typeface();
};
} // namespace aurelo
