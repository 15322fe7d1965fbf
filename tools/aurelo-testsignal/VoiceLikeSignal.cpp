/*
 * Builds the voice-like signal in a buffer, and separately works out the gain that levels it. Both
 * start a fresh VoiceLikeGenerator at its first sample, so a caller that streams the generator and
 * applies the returned gain gets the buffer's samples.
 */
#include "tools/aurelo-testsignal/VoiceLikeSignal.h"

#include "tools/aurelo-testsignal/VoiceLikeGenerator.h"

#include <cmath>

namespace aurelo
{
juce::AudioBuffer<float> makeVoiceLikeSignal (double sampleRate, int numSamples, int numChannels)
{
    juce::AudioBuffer<float> out (numChannels, numSamples);
    out.clear();

    VoiceLikeGenerator generator (sampleRate);
    for (int i = 0; i < numSamples; ++i)
    {
        const float sample = generator.next();
        for (int c = 0; c < numChannels; ++c)
            out.setSample (c, i, sample);
    }

    // Normalise to -18 dBFS RMS.
    const float rms = out.getRMSLevel (0, 0, numSamples);
    // An empty or all-silent buffer has an RMS of 0, so it is left unscaled rather than divided by
    // zero.
    if (rms > 0.0f)
        out.applyGain (0.12589254f / rms);

    return out;
}

float voiceLikeSignalGain (double sampleRate, int numSamples)
{
    // The buffer's RMS level, summed as the buffer sums it.
    VoiceLikeGenerator generator (sampleRate);
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const float sample = generator.next();
        sum += sample * sample;
    }
    const auto rms = numSamples > 0 ? static_cast<float> (std::sqrt (sum / numSamples)) : 0.0f;
    // Zero samples, or all-zero ones, give 1, a gain that changes nothing, just as the buffer path
    // skips applyGain in that case.
    return rms > 0.0f ? 0.12589254f / rms : 1.0f;
}
} // namespace aurelo
