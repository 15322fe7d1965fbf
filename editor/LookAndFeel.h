#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brumo
{
/** The editor's look-and-feel: colours, the Lexend typeface for all text, knobs
    drawn from rotated bitmaps, the section buttons' state rule and the cursor rules.

    While it exists it is also the process-wide default look-and-feel, so the popup
    menus and value bubbles that the framework opens on its own use it too; whoever
    owns it moves that default away from it (to another living look, or to none)
    before destroying it.

    Component properties read here: "rotary_style", "float_x", "float_y",
    "float_width", "float_height" (knobs), "style_text" (image buttons),
    "component_cursor" and "main_component" (cursor). */
struct LookAndFeel : public juce::LookAndFeel_V4
{
    LookAndFeel();
    ~LookAndFeel() override;

    juce::MouseCursor getMouseCursorFor (juce::Component& component) override;

    void drawImageButton (juce::Graphics& g, juce::Image* image, int imageX, int imageY, int imageW, int imageH,
                          const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton& button) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    juce::Typeface::Ptr lexendTypeface;

    // Each source bitmap with its copy rescaled to the current knob size of its style;
    // the copies start empty and are rebuilt by the knob drawing when that size changes.
    juce::Image knob1Image, knob1Scaled;
    juce::Image knob2Image, knob2Scaled;
    juce::Image knob2OffImage, knob2OffScaled;
    juce::Image knob3Image, knob3Scaled;
    juce::Image knob3OffImage, knob3OffScaled;
    juce::Image knob4Image, knob4Scaled;
    juce::Image knob5Image, knob5Scaled;

    float rotaryRange = 270.0f; // degrees

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};
} // namespace brumo
