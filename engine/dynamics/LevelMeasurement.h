#pragma once

#include "engine/dynamics/RmsWindow.h"

#include <atomic>

namespace brumo
{
// Feeds a level meter: the RMS of the last 0.3 s of the first channel, published
// atomically for the editor's timers.
class LevelMeasurement
{
public:
    LevelMeasurement() = default;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void measure (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    std::atomic<float> rms { 0.0f };

private:
    RmsWindow rmsWindow;

    JUCE_DECLARE_NON_COPYABLE (LevelMeasurement)
};
} // namespace brumo
