#include "engine/dynamics/Compressor.h"

#include "dsp/FloatBits.h"
#include "dsp/SseSelect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <limits>

namespace brumo
{
namespace
{
using rilk::bitsOf;
using rilk::select;

bool holdsOnlyZeros (const float* values, int length) noexcept
{
    std::uint32_t any = 0;
    for (int i = 0; i < length; ++i)
        any |= bitsOf (values[i]);
    return any == 0;
}

void applyGain (float* const* channels, int numChannels, int begin, int length, const float* gain, float dryShare) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        float* x = channels[c] + begin;
        for (int i = 0; i < length; ++i)
            x[i] = x[i] * gain[i] + dryShare * x[i];
    }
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

float Compressor::belowKneePowerLimit (float kneeStart) noexcept
{
    if (bitsOf (kneeStart) == bitsOf (lastKneeStart) && belowKneeLimitIsValid)
        return lastBelowKneeLimit;

    // 0.01 dB under the knee in exact arithmetic: far more than the error of
    // 10 * log10 (p) in single precision (at most 3.5e-5 dB over every float p above
    // 1e-6, checked one by one against double precision), so every power under the
    // limit has a level under the knee.
    const double limit = std::pow (10.0, (static_cast<double> (kneeStart) - 0.01) / 10.0);
    float result = 0.0f;
    if (limit >= static_cast<double> (std::numeric_limits<float>::max()))
        result = std::numeric_limits<float>::infinity();
    else if (limit > 0.0)
    {
        result = static_cast<float> (limit);
        if (static_cast<double> (result) > limit)
            result = std::nextafter (result, 0.0f);
    }

    lastKneeStart = kneeStart;
    lastBelowKneeLimit = result;
    belowKneeLimitIsValid = true;
    return result;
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

    const bool softKnee = s.knee > 0.0f;
    const float kneeEnd = s.threshold + kneeWidth / ratio;
    const float kneeSpan = kneeWidth / ratio + kneeWidth;

    // The compressor's target: 0 below the knee, the overshoot above it.
    const auto targetOf = [&] (float level) noexcept {
        float wanted = level;
        if (level >= kneeStart)
        {
            if (softKnee)
            {
                const float blend = 1.0f - (std::min (kneeEnd, level) - kneeStart) / kneeSpan;
                const float slope = blend * ratio + (1.0f - blend);
                wanted = kneeStart + (level - kneeStart) * slope / ratio;
            }
            else
            {
                wanted = kneeStart + (level - kneeStart) / ratio;
            }
        }
        return level - wanted;
    };

    const auto expanderTargetOf = [&] (float level) noexcept {
        const float expanded = level > s.expanderThreshold
                                   ? level
                                   : (level - s.expanderThreshold) * expanderRatio + s.expanderThreshold;
        return level - expanded;
    };

    const float oneMinusAttack = 1.0f - attack;
    const float oneMinusRelease = 1.0f - release;
    const float oneMinusExpanderAttack = 1.0f - expanderAttack;
    const float oneMinusExpanderRelease = 1.0f - expanderRelease;

    // One sample's step of each smoothed reduction towards its target (branches: their
    // direction mostly holds for a while).
    const auto followCompressor = [&] (float t, float& r) noexcept {
        if (t > r)
            r = oneMinusAttack * t + attack * r;
        else
            r = oneMinusRelease * t + release * r;
    };
    const auto followExpander = [&] (float u, float& e) noexcept {
        if (e <= u)
            e = oneMinusExpanderRelease * u + expanderRelease * e;
        else
            e = oneMinusExpanderAttack * u + expanderAttack * e;
    };

    // A stage's gain for its reduction; the 1 is one decibel of built-in lift: at rest
    // each stage gives +1 dB.
    const auto gainOf = [] (CachedPower& power, float r) noexcept { return power.of (10.0f, (1.0f - r) * 0.05f); };

    // One sample's step of both smoothed reductions; returns the processed path's gain.
    const auto step = [&] (float level, float& r, float& e) noexcept {
        followCompressor (targetOf (level), r);
        followExpander (expanderTargetOf (level), e);
        compressorGain.store (gainOf (compressorPower, r), std::memory_order_relaxed);
        expanderGain.store (gainOf (expanderPower, e), std::memory_order_relaxed);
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

    // With the expander at threshold +0 dB and ratio 1, every finite level gives it a
    // target of exactly +0; below the knee the compressor's target is exactly +0 too
    // (level - level). A power safely under the knee then needs no logarithm at all.
    // (Rounding to nearest only: rounding downwards, level - level is -0.)
    const bool roundsToNearest = (_mm_getcsr() & 0x6000u) == 0;
    const bool neutralExpander = roundsToNearest && bitsOf (s.expanderThreshold) == 0 && expanderRatio == 1.0f;
    // The same for a power too small to measure (-60 dB) when that is under the knee.
    const __m128 quietPowerV = _mm_set1_ps (neutralExpander ? belowKneePowerLimit (kneeStart) : 0.0f);
    const __m128 floorIsQuietV = _mm_castsi128_ps (_mm_set1_epi32 (neutralExpander && -60.0f < kneeStart ? -1 : 0));

    const float channelCount = static_cast<float> (numChannels);

    const __m128 oneV = _mm_set1_ps (1.0f);
    const __m128 kneeStartV = _mm_set1_ps (kneeStart), kneeEndV = _mm_set1_ps (kneeEnd), kneeSpanV = _mm_set1_ps (kneeSpan);
    const __m128 ratioV = _mm_set1_ps (ratio);
    const __m128 expanderThresholdV = _mm_set1_ps (s.expanderThreshold), expanderRatioV = _mm_set1_ps (expanderRatio);

    // From rest (+0) with targets of +0, a step of either recursion lands on +0 again.
    const float zero = 0.0f;
    const bool expanderRestIsStable = bitsOf (oneMinusExpanderRelease * zero + expanderRelease * zero) == 0;
    const bool restIsStable = expanderRestIsStable && bitsOf (oneMinusRelease * zero + release * zero) == 0;

    // Padded to whole vectors; the lanes past the chunk are computed and ignored.
    alignas (16) float power[chunkLength] = {}, level[chunkLength] = {}, target[chunkLength], expanderTarget[chunkLength];
    alignas (16) float quietMask[chunkLength] = {};
    alignas (16) float gain[chunkLength];
    float lastCompressorGain = 0.0f, lastExpanderGain = 0.0f;

    for (int begin = 0; begin < numSamplesToRun; begin += chunkLength)
    {
        const int length = std::min (chunkLength, numSamplesToRun - begin);

        // The detector: the signed mean of the channels, summed in channel order.
        std::fill (power, power + length, 0.0f);
        for (int c = 0; c < numChannels; ++c)
        {
            const float* x = channels[c] + begin;
            for (int i = 0; i < length; ++i)
                power[i] += x[i];
        }
        for (int i = 0; i < length; ++i)
        {
            const float mean = power[i] / channelCount;
            power[i] = mean * mean;
        }

        // Quiet samples (a target of +0 for both) four at a time; the padding lanes
        // past the chunk hold stale powers and are ignored.
        int loudLanes = 0;
        for (int i = 0; i < length; i += 4)
        {
            const __m128 p = _mm_load_ps (power + i);
            const __m128 measurable = _mm_cmpgt_ps (p, _mm_set1_ps (0.000001f));
            const __m128 quiet = select (measurable, _mm_cmplt_ps (p, quietPowerV), floorIsQuietV);
            _mm_store_ps (quietMask + i, quiet);
            const int validLanes = length - i >= 4 ? 0xf : (1 << (length - i)) - 1;
            loudLanes |= (_mm_movemask_ps (quiet) ^ 0xf) & validLanes;
        }

        if (loudLanes == 0)
        {
            std::fill (target, target + length, 0.0f);
            std::fill (expanderTarget, expanderTarget + length, 0.0f);
        }
        else
        {
            for (int i = 0; i < length; ++i)
                level[i] = bitsOf (quietMask[i]) != 0 ? -60.0f : levelOf (power[i]);

            // Both targets four samples at a time, each way computed and one kept (the
            // same operations as one sample at a time, so the same bits).
            for (int i = 0; i < length; i += 4)
            {
                const __m128 l = _mm_load_ps (level + i);
                const __m128 quiet = _mm_load_ps (quietMask + i);
                const __m128 fromKnee = _mm_sub_ps (l, kneeStartV);
                __m128 wanted;
                if (softKnee)
                {
                    const __m128 blend = _mm_sub_ps (oneV, _mm_div_ps (_mm_sub_ps (_mm_min_ps (l, kneeEndV), kneeStartV), kneeSpanV));
                    const __m128 slope = _mm_add_ps (_mm_mul_ps (blend, ratioV), _mm_sub_ps (oneV, blend));
                    wanted = _mm_add_ps (kneeStartV, _mm_div_ps (_mm_mul_ps (fromKnee, slope), ratioV));
                }
                else
                {
                    wanted = _mm_add_ps (kneeStartV, _mm_div_ps (fromKnee, ratioV));
                }
                wanted = select (_mm_cmpge_ps (l, kneeStartV), wanted, l);
                _mm_store_ps (target + i, _mm_andnot_ps (quiet, _mm_sub_ps (l, wanted)));

                const __m128 below = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (l, expanderThresholdV), expanderRatioV), expanderThresholdV);
                const __m128 expanded = select (_mm_cmpgt_ps (l, expanderThresholdV), l, below);
                _mm_store_ps (expanderTarget + i, _mm_andnot_ps (quiet, _mm_sub_ps (l, expanded)));
            }
        }

        if (restIsStable && bitsOf (reduction) == 0 && bitsOf (expansion) == 0 && holdsOnlyZeros (target, length) && holdsOnlyZeros (expanderTarget, length))
        {
            // Both reductions rest at +0 and stay there: one gain for the whole chunk.
            lastCompressorGain = gainOf (compressorPower, reduction);
            lastExpanderGain = gainOf (expanderPower, expansion);
            std::fill (gain, gain + length, lastExpanderGain * lastCompressorGain * processedShare);
            applyGain (channels, numChannels, begin, length, gain, dryShare);
            continue;
        }

        // The expander at rest (+0, and targets of +0 throughout) keeps one gain.
        const bool expanderRests = expanderRestIsStable && bitsOf (expansion) == 0 && holdsOnlyZeros (expanderTarget, length);

        // The recursions; a resting expander's gain is worked out once.
        if (expanderRests)
        {
            lastExpanderGain = gainOf (expanderPower, expansion);
            for (int i = 0; i < length; ++i)
            {
                followCompressor (target[i], reduction);
                lastCompressorGain = gainOf (compressorPower, reduction);
                gain[i] = lastExpanderGain * lastCompressorGain * processedShare;
            }
        }
        else
        {
            for (int i = 0; i < length; ++i)
            {
                followCompressor (target[i], reduction);
                followExpander (expanderTarget[i], expansion);
                lastCompressorGain = gainOf (compressorPower, reduction);
                lastExpanderGain = gainOf (expanderPower, expansion);
                gain[i] = lastExpanderGain * lastCompressorGain * processedShare;
            }
        }

        applyGain (channels, numChannels, begin, length, gain, dryShare);
    }

    if (numSamplesToRun > 0)
    {
        compressorGain.store (lastCompressorGain, std::memory_order_relaxed);
        expanderGain.store (lastExpanderGain, std::memory_order_relaxed);
    }

    // An infinite input level turns the smoothed reductions into NaN, which would
    // otherwise never decay; start over from rest instead.
    gainReduction = std::isfinite (reduction) ? reduction : 0.0f;
    expanderReduction = std::isfinite (expansion) ? expansion : 0.0f;
}
} // namespace brumo
