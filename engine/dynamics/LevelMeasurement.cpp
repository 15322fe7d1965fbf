/*
 * Measures the RMS of the first channel of each output block and publishes it atomically; prepare
 * and reset clear the ring and zero the value.
 */
#include "engine/dynamics/LevelMeasurement.h"

namespace brumo
{
void LevelMeasurement::prepare (const juce::dsp::ProcessSpec& spec)
{
    rmsWindow.prepare (spec);
    rmsWindow.window.clear();
    rms.store (0.0f);
}

void LevelMeasurement::reset() noexcept
{
    rmsWindow.window.clear();
    rms.store (0.0f);
}

void LevelMeasurement::measure (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    rms.store (rmsWindow.pushAndMeasure (context.getOutputBlock()));
}
} // namespace brumo
