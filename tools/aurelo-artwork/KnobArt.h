#pragma once

#include <juce_graphics/juce_graphics.h>

namespace aurelo
{
// The knob bitmaps. Each knob is drawn upright (pointer at twelve o'clock) about
// the bitmap's centre, which is what the knobs turn about. The light is mostly
// concentric, so the knob still reads as lit from above when turned far.
class KnobArt
{
public:
    enum class Finish { yellow, grey };

    static juce::Image eqKnob();                 // knob_1_jaune, 660 x 658
    static juce::Image fxKnob (Finish finish);   // knob_2_jaune / knob_2_gris, 629 x 626
    static juce::Image smallKnob (Finish finish); // knob_3_jaune / knob_3_gris, 478 x 470
    static juce::Image trimKnob();               // knob_4, 512 x 512
    static juce::Image compPointer();            // knob_5, 352 x 352: the mark that circles the big knob

    struct Look;

private:
    static juce::Image draw (int width, int height, const Look& look);
};
} // namespace aurelo
