#pragma once

#include "engine/dynamics/LevelMeasurement.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace brumo
{
// A level bar on a -50 ... 0 dB scale, fed by one of the processor's RMS readings.
// The reading is low-passed once per paint, which the 40 ms timer drives.
struct LevelMeter : public juce::Component,
                    public juce::Timer
{
    // anchor 1: the bar fills from its left end; 0: from its right end.
    LevelMeter (LevelMeasurement& source, int anchor);
    ~LevelMeter() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    LevelMeasurement& source;
    juce::dsp::StateVariableTPTFilter<float> smoother;
    int anchor;
    juce::Rectangle<int> barArea;

    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
} // namespace brumo
