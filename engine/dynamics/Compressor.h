#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace brumo
{
// Everything a Compressor reads on each process call; the owner rewrites it before every call.
struct CompressorSettings
{
    float threshold = 0.0f;          // dB
    float ratio = 1.0f;              // above 30 acts as 200 (a brick wall)
    float knee = 0.0f;               // knee half-width is (threshold + 60) * knee / 4 dB
    float attackMs = 0.0f;
    float releaseMs = 0.0f;
    float expanderThreshold = 0.0f;  // dB
    float expanderRatio = 1.0f;      // 9 or more acts as 100
    float expanderAttackMs = 0.0f;
    float expanderReleaseMs = 0.0f;
    float makeupGain = 1.0f;         // linear, processed path only
    float mix = 1.0f;                // share of the processed path
};

// Feed-forward compressor with a downward expander in series. The gain of each
// sample follows the level of that same sample (signed mean of the channels), so
// material that cancels between channels is not compressed.
// Plain version, compared bit for bit in the tests: tests/engine/dynamics/reference/CompressorReference.h
class Compressor
{
public:
    Compressor() = default;

    void prepare (double sampleRate);
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // Smoothed reductions in dB after the last processed sample (positive attenuates).
    float getGainReduction() const noexcept { return gainReduction; }
    float getExpanderReduction() const noexcept { return expanderReduction; }

    CompressorSettings settings;

private:
    // base^x that remembers its last arguments: the expander rests at one exponent
    // for good, the compressor's whenever its reduction holds still, and the time
    // coefficients change only with the settings.
    struct CachedPower
    {
        float of (float base, float exponent) noexcept;

        float lastBase = 1.0f;
        float lastExponent = 0.0f;
        float lastResult = 1.0f;
    };

    float timeCoefficient (CachedPower& power, float milliseconds) noexcept;
    float belowKneePowerLimit (float kneeStart) noexcept;

    // Samples are handled in chunks: the per-sample levels and targets first, then
    // the two smoothing recursions alone, then the gains and the output.
    static constexpr int chunkLength = 64;

    float samplePeriod = 0.0f;
    float timeBase = 0.0f;
    float gainReduction = 0.0f;
    float expanderReduction = 0.0f;
    CachedPower compressorPower, expanderPower;
    CachedPower timePowers[4];
    float lastPower = 0.0f;
    float lastLevel = -60.0f;
    float lastKneeStart = 0.0f;
    float lastBelowKneeLimit = 0.0f;
    bool belowKneeLimitIsValid = false;
    std::atomic<float> compressorGain { 0.0f };
    std::atomic<float> expanderGain { 0.0f };

    JUCE_DECLARE_NON_COPYABLE (Compressor)
};
} // namespace brumo
