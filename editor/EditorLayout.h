#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brumo
{
// Where the main editor places its children at a given size. The face is designed at
// 903 x 529 and every bound is a single-precision product of the size and a fraction
// of that design, rounded the way the editor lays itself out. The artwork tool reads
// the same table at the design size, so the background's wells, labels and panels and
// the section images' contents sit exactly under the real controls.
class EditorLayout
{
public:
    static constexpr int designWidth = 903;
    static constexpr int designHeight = 529;

    enum class Knob
    {
        main, band1, band2, band3, air, deesser, drive, telephone, doubler, chorus,
        delayMix, delayFeedback, delayFilter, reverbShort, reverbSmall, reverbBig, reverbLush,
        inputGain, outputGain
    };

    enum class Section { eq, fx, delay, reverb };

    constexpr EditorLayout (int w, int h) noexcept : width (static_cast<float> (w)), height (static_cast<float> (h)) {}

    static constexpr EditorLayout atDesignSize() noexcept { return { designWidth, designHeight }; }

    // The square a knob's bitmap is drawn into, at its sub-pixel position.
    juce::Rectangle<float> knobSquare (Knob knob) const noexcept;

    // The bounds of a section button (its image is stretched over them).
    juce::Rectangle<int> sectionButton (Section section) const noexcept;

    // The four reverb enable buttons, index 0 (Short) to 3 (Lush).
    juce::Rectangle<int> reverbButton (int index) const noexcept;

    juce::Rectangle<int> delayStepper() const noexcept;
    juce::Rectangle<int> pingPongButton() const noexcept;
    juce::Rectangle<int> inputMeter() const noexcept;
    juce::Rectangle<int> outputMeter() const noexcept;
    juce::Rectangle<int> presetBar() const noexcept;
    juce::Rectangle<int> logoArea() const noexcept;
    juce::Rectangle<int> deesserLight() const noexcept;

    // The area of the main editor and of the bypass overlay that switches bypass: it
    // lies over the product name. Each product is truncated toward zero; left and top
    // edges are inside, right and bottom edges outside.
    juce::Rectangle<int> bypassHotArea() const noexcept;

private:
    // A rectangle given in design pixels, each edge at its fraction of this size.
    juce::Rectangle<int> fromDesignPixels (double x, double y, double w, double h) const noexcept;

    float width;
    float height;
};
} // namespace brumo
