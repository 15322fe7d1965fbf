#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace brumo
{
// A button drawn from a single-colour icon: the icon's black becomes translucent
// amber, a darker amber while the button is held down.
struct IconButton : juce::Button
{
    explicit IconButton (std::unique_ptr<juce::Drawable> drawable);
    ~IconButton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    static const juce::Colour normalColour;
    static const juce::Colour downColour;

    std::unique_ptr<juce::Drawable> normalDrawable;
    std::unique_ptr<juce::Drawable> downDrawable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};
} // namespace brumo
