/*
 * Maps a level knob to linear gain along two straight segments that meet at the knee.
 */
#include "engine/reverb/ReverbGainCurve.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace brumo
{
float reverbGainCurve (float x, float offsetDecibels) noexcept
{
    constexpr float knee = 0.8f;

    const auto atKnee = juce::Decibels::decibelsToGain (offsetDecibels);

    if (x <= knee)
        return x / knee * atKnee;

    const auto atTop = juce::Decibels::decibelsToGain (offsetDecibels + 5.0f);
    // Interpolates in linear gain, not decibels: x = 0.9 with a 0 dB offset gives 1 + (1.778 - 1)
    // * 0.5 ≈ 1.39.
    return atKnee + (atTop - atKnee) * (x - knee) / (1.0f - knee);
}
} // namespace brumo
