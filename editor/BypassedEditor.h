#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brumo
{
// The full-size overlay shown while the plug-in is bypassed: it covers the main
// editor, takes every press, and turns bypass off on a press in the bypass hot area.
class BypassedEditor : public juce::Component
{
public:
    // bypassButton is the main editor's hidden bypass button; it outlives the overlay's use of it.
    BypassedEditor (juce::Image image, juce::Button* bypassButton);
    ~BypassedEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;

    const juce::Image& getScaledImage() const noexcept { return scaledImage; }

private:
    juce::Image image;
    juce::Image scaledImage;
    juce::Button* bypassButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BypassedEditor)
};
} // namespace brumo
