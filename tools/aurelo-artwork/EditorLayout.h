#pragma once

#include <juce_graphics/juce_graphics.h>

namespace aurelo
{
// Where the editor places its children on the 903 x 529 design, computed from the
// same fractions the editor lays itself out with, so the background's panels,
// wells and labels and the section images' contents sit under the real controls.
class EditorLayout
{
public:
    static constexpr float width = 903.0f;
    static constexpr float height = 529.0f;

    enum class Knob
    {
        main, band1, band2, band3, air, deesser, drive, telephone, doubler, chorus,
        delayMix, delayFeedback, delayFilter, reverbShort, reverbSmall, reverbBig, reverbLush,
        inputGain, outputGain
    };

    enum class Section { eq, fx, delay, reverb };

    // The square a knob's bitmap is drawn into.
    static juce::Rectangle<float> knobSquare (Knob knob);

    // The bounds of a section button (its image is stretched over them).
    static juce::Rectangle<int> sectionButton (Section section);

    // The four reverb enable buttons, Short to Lush.
    static juce::Rectangle<int> reverbButton (int index);

    static juce::Rectangle<int> delayStepper();
    static juce::Rectangle<int> pingPongButton();
    // Where the Ping Pong image shows inside its button (kept in proportion).
    static juce::Rectangle<float> pingPongImageArea (int imageWidth, int imageHeight);

    static juce::Rectangle<int> inputMeter();
    static juce::Rectangle<int> outputMeter();
    static juce::Rectangle<int> presetBar();
    static juce::Rectangle<int> logoArea();
    static juce::Rectangle<int> bypassHotArea();
    static juce::Point<float> deesserLightCentre();
};
} // namespace aurelo
