#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brumo
{
// The de-esser's activity light: an amber dot whose brightness follows its level,
// a grey dot while the level is (almost) zero.
class LedIndicator : public juce::Component
{
public:
    LedIndicator() = default;
    ~LedIndicator() override;

    // Limits x to 0 ... 1; stores it and repaints only when it moves by more than 0.01,
    // so a steady reading costs nothing.
    void setLevel (float x);
    float getLevel() const noexcept { return level; }

    void paint (juce::Graphics& g) override;

private:
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LedIndicator)
};
} // namespace brumo
