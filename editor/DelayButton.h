#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace brumo
{
// The delay note-value stepper: the current value on a label plate between a left
// and a right arrow; each arrow steps through the values with wrap-around.
struct DelayButton : public juce::Component
{
    DelayButton (int initialIndex, juce::StringArray labels);
    ~DelayButton() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void next();
    void previous();

    // The label font at the stepper's current width: 12 points at 108 pixels.
    juce::Font getLabelFont() const;

    // Called after an arrow changed index; not called for changes made from outside.
    std::function<void()> onChange;
    int index;
    juce::StringArray labels;
    juce::ImageButton leftButton;
    juce::ImageButton rightButton;
    juce::Image labelImage;
    juce::Rectangle<float> labelArea;

private:
    void stepped();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayButton)
};
} // namespace brumo
