/*
 * Compressor with a downward expander, computed one sample at a time. prepare stores the sample
 * period and sets both smoothed reductions to 0. process builds one-pole coefficients once per
 * buffer, then for each sample derives a dB level from the signed channel mean, smooths both
 * reductions towards their targets, and applies the combined gain with makeup and dry mix. The
 * reductions carry over between calls, so buffers must come in stream order.
 */
#include "tests/engine/dynamics/reference/CompressorReference.h"

#include <algorithm>
#include <cmath>

namespace brumo
{
void CompressorReference::prepare (double sampleRate)
{
    samplePeriod = 1.0f / static_cast<float> (sampleRate);
    timeBase = 0.36787945f;
    gainReduction = 0.0f;
    expanderReduction = 0.0f;
}

float CompressorReference::timeCoefficient (float milliseconds) const noexcept
{
    const float seconds = milliseconds * 0.001f;
    // At 48000 Hz and 10 ms the exponent is 1/480, so over 480 samples the remaining distance
    // shrinks by a factor of timeBase. A time of 0 or less gives 0, which jumps straight to the
    // target.
    return seconds > 0.0f ? std::pow (timeBase, samplePeriod / seconds) : 0.0f;
}

void CompressorReference::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    // Empty buffers leave the carried reductions untouched.
    if (numChannels <= 0 || numSamples <= 0)
        return;

    const auto& s = settings;
    const float attack = timeCoefficient (s.attackMs);
    const float release = timeCoefficient (s.releaseMs);
    const float expanderAttack = timeCoefficient (s.expanderAttackMs);
    const float expanderRelease = timeCoefficient (s.expanderReleaseMs);

    // With threshold −20 and knee 1 this gives (−20 + 60) · 0.25 = 10 dB, so the knee starts at
    // −30.
    const float kneeWidth = -((-60.0f - s.threshold) * s.knee * 0.25f);
    const float kneeStart = s.threshold - kneeWidth;
    const float ratio = s.ratio > 30.0f ? 200.0f : s.ratio;
    const float expanderRatio = s.expanderRatio >= 9.0f ? 100.0f : s.expanderRatio;
    const float processedShare = s.makeupGain * s.mix;
    const float dryShare = 1.0f - s.mix;

    float* const* channels = buffer.getArrayOfWritePointers();
    float reduction = gainReduction;
    float expansion = expanderReduction;

    for (int i = 0; i < numSamples; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            sum += channels[c][i];

        const float mean = sum / static_cast<float> (numChannels);
        const float power = mean * mean;
        // Powers at or below 1e-6 read as −60 dB, which equals 10·log10 (1e-6), so silence never
        // reaches log10 (0).
        const float level = power > 0.000001f ? 10.0f * std::log10 (power) : -60.0f;

        float wanted = level;
        if (level >= kneeStart)
        {
            if (s.knee > 0.0f)
            {
                const float kneeEnd = s.threshold + kneeWidth / ratio;
                // blend is 1 at kneeStart and 0 at kneeEnd, and min keeps it at 0 above kneeEnd,
                // so slope/ratio eases from 1 down to 1/ratio.
                const float blend = 1.0f - (std::min (kneeEnd, level) - kneeStart) / (kneeWidth / ratio + kneeWidth);
                const float slope = blend * ratio + (1.0f - blend);
                wanted = kneeStart + (level - kneeStart) * slope / ratio;
            }
            else
            {
                wanted = kneeStart + (level - kneeStart) / ratio;
            }
        }

        const float target = level - wanted;
        // Attack applies while more reduction is wanted than is present; release applies
        // otherwise.
        const float a = target > reduction ? attack : release;
        reduction = (1.0f - a) * target + a * reduction;

        // For threshold −50, ratio 2 and level −55, this gives −60, which makes a 5 dB target.
        const float expanded = level > s.expanderThreshold
                                   ? level
                                   : (level - s.expanderThreshold) * expanderRatio + s.expanderThreshold;
        const float expanderTarget = level - expanded;
        const float e = expansion <= expanderTarget ? expanderRelease : expanderAttack;
        expansion = (1.0f - e) * expanderTarget + e * expansion;

        // The 1 is one decibel of built-in lift: at rest each stage gives +1 dB.
        compressorGain.store (std::pow (10.0f, (1.0f - reduction) * 0.05f), std::memory_order_relaxed);
        expanderGain.store (std::pow (10.0f, (1.0f - expansion) * 0.05f), std::memory_order_relaxed);
        const float gain = expanderGain.load (std::memory_order_relaxed) * compressorGain.load (std::memory_order_relaxed)
                           * processedShare;

        for (int c = 0; c < numChannels; ++c)
        {
            const float x = channels[c][i];
            // This equals x · (gain + 1 − mix); at mix 0 processedShare is also 0, so x passes
            // through unchanged.
            channels[c][i] = x * gain + dryShare * x;
        }
    }

    // An infinite input level turns the smoothed reductions into NaN, which would
    // otherwise never decay; start over from rest instead.
    gainReduction = std::isfinite (reduction) ? reduction : 0.0f;
    expanderReduction = std::isfinite (expansion) ? expansion : 0.0f;
}
} // namespace brumo
