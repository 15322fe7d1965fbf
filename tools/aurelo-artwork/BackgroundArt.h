#pragma once

#include <juce_graphics/juce_graphics.h>

namespace aurelo
{
class Canvas;

// The editor's face, 1806 x 1058 (twice the 903 x 529 design): the ground, the
// four section panels, every knob's scale arc and label, the big Comp knob's body
// and groove, the meter wells, the preset bar's field, the product name as the
// bypass switch, and the maker's name.
class BackgroundArt
{
public:
    static juce::Image draw();

    // The big knob's body, shared with the bypass overlay's dimmed copy.
    static void drawCompKnob (Canvas& canvas);

private:
    static void drawGround (Canvas& canvas);
    static void drawPanels (Canvas& canvas);
    static void drawKnobScales (Canvas& canvas);
    static void drawLabels (Canvas& canvas);
    static void drawMeterWells (Canvas& canvas);
    static void drawPresetField (Canvas& canvas);
    static void drawBypassSwitch (Canvas& canvas);
    static void drawMakerName (Canvas& canvas);
    static void drawControlBeds (Canvas& canvas);
};
} // namespace aurelo
