#include "engine/dynamics/Compressor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace brumo
{
namespace
{
std::uint32_t bitsOf (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

bool holdsOnlyZeros (const float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            if ((bitsOf (channels[c][i]) & 0x7fffffffu) != 0)
                return false;
    return true;
}
} // namespace

float Compressor::CachedPower::of (float base, float exponent) noexcept
{
    if (bitsOf (exponent) != bitsOf (lastExponent) || bitsOf (base) != bitsOf (lastBase))
    {
        lastBase = base;
        lastExponent = exponent;
        lastResult = std::pow (base, exponent);
    }
    return lastResult;
}

void Compressor::prepare (double sampleRate)
{
    samplePeriod = 1.0f / static_cast<float> (sampleRate);
    timeBase = 0.36787945f;
    gainReduction = 0.0f;
    expanderReduction = 0.0f;
}

float Compressor::timeCoefficient (CachedPower& power, float milliseconds) noexcept
{
    const float seconds = milliseconds * 0.001f;
    return seconds > 0.0f ? power.of (timeBase, samplePeriod / seconds) : 0.0f;
}

void Compressor::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels <= 0 || numSamples <= 0)
        return;
    int numSamplesToRun = numSamples;

    const auto& s = settings;
    const float attack = timeCoefficient (timePowers[0], s.attackMs);
    const float release = timeCoefficient (timePowers[1], s.releaseMs);
    const float expanderAttack = timeCoefficient (timePowers[2], s.expanderAttackMs);
    const float expanderRelease = timeCoefficient (timePowers[3], s.expanderReleaseMs);

    const float kneeWidth = -((-60.0f - s.threshold) * s.knee * 0.25f);
    const float kneeStart = s.threshold - kneeWidth;
    const float ratio = s.ratio > 30.0f ? 200.0f : s.ratio;
    const float expanderRatio = s.expanderRatio >= 9.0f ? 100.0f : s.expanderRatio;
    const float processedShare = s.makeupGain * s.mix;
    const float dryShare = 1.0f - s.mix;

    float* const* channels = buffer.getArrayOfWritePointers();
    float reduction = gainReduction;
    float expansion = expanderReduction;

    const auto levelOf = [this] (float power) noexcept {
        // Repeated arguments (a steady level, silence) reuse the last result.
        if (bitsOf (power) != bitsOf (lastPower))
        {
            lastPower = power;
            lastLevel = power > 0.000001f ? 10.0f * std::log10 (power) : -60.0f;
        }
        return lastLevel;
    };

    // One sample's step of both smoothed reductions; returns the processed path's gain.
    const auto step = [&] (float level, float& r, float& e) noexcept {
        float wanted = level;
        if (level >= kneeStart)
        {
            if (s.knee > 0.0f)
            {
                const float kneeEnd = s.threshold + kneeWidth / ratio;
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
        const float a = target > r ? attack : release;
        r = (1.0f - a) * target + a * r;

        const float expanded = level > s.expanderThreshold
                                   ? level
                                   : (level - s.expanderThreshold) * expanderRatio + s.expanderThreshold;
        const float expanderTarget = level - expanded;
        const float c = e <= expanderTarget ? expanderRelease : expanderAttack;
        e = (1.0f - c) * expanderTarget + c * e;

        // The 1 is one decibel of built-in lift: at rest each stage gives +1 dB.
        compressorGain.store (compressorPower.of (10.0f, (1.0f - r) * 0.05f), std::memory_order_relaxed);
        expanderGain.store (expanderPower.of (10.0f, (1.0f - e) * 0.05f), std::memory_order_relaxed);
        return expanderGain.load (std::memory_order_relaxed) * compressorGain.load (std::memory_order_relaxed) * processedShare;
    };

    if (holdsOnlyZeros (channels, numChannels, numSamples))
    {
        // Silence (the detector reads +0 and so -60 dB) that leaves both reductions
        // where they are and every zero as it is: each sample would repeat this one.
        float r = reduction, e = expansion;
        const float gain = step (levelOf (0.0f), r, e);
        const auto unchanged = [&] (float zero) { return bitsOf (zero * gain + dryShare * zero) == bitsOf (zero); };
        if (bitsOf (r) == bitsOf (reduction) && bitsOf (e) == bitsOf (expansion) && unchanged (0.0f) && unchanged (-0.0f))
            numSamplesToRun = 0;
    }

    for (int i = 0; i < numSamplesToRun; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            sum += channels[c][i];

        const float mean = sum / static_cast<float> (numChannels);
        const float gain = step (levelOf (mean * mean), reduction, expansion);

        for (int c = 0; c < numChannels; ++c)
        {
            const float x = channels[c][i];
            channels[c][i] = x * gain + dryShare * x;
        }
    }

    // An infinite input level turns the smoothed reductions into NaN, which would
    // otherwise never decay; start over from rest instead.
    gainReduction = std::isfinite (reduction) ? reduction : 0.0f;
    expanderReduction = std::isfinite (expansion) ? expansion : 0.0f;
}
} // namespace brumo
