#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace brumo
{
// Two-band fourth-order Linkwitz-Riley crossover: two cascaded Butterworth state-variable
// sections. The low band is the cascade's low-pass; the high band is the first section's
// all-pass minus the low band, so the bands sum to an all-pass of unit magnitude.
// Plain version, compared bit for bit in the tests: tests/engine/fx/reference/CrossoverFilterReference.h
class CrossoverFilter
{
public:
    CrossoverFilter();

    void prepare (double sampleRate, int numChannels);
    void setCutoffFrequency (float frequencyHz);
    void reset();

    // Filters the low block's channels over its length. The high block may be the input
    // block itself: each input sample is read before its outputs are written.
    void process (const juce::dsp::AudioBlock<float>& input,
                  const juce::dsp::AudioBlock<float>& low,
                  const juce::dsp::AudioBlock<float>& high) noexcept;

    float getCutoffFrequency() const noexcept { return cutoffFrequency; }

private:
    void updateCoefficients();

    // Both channels of a pair and both sections at once; in1, low1, high1 and state1
    // are null for a lone channel.
    void processPair (const float* in0, const float* in1, float* low0, float* low1, float* high0, float* high1,
                      float* state0, float* state1, size_t numSamples) const noexcept;

    // One channel whose input holds one value; false (and nothing changed) unless the
    // filter comes to rest within a few samples.
    bool settle (const float* in, float* low, float* high, float* channelState, size_t numSamples) const noexcept;

    static constexpr float r2 = 1.4142135f; // sqrt 2: Butterworth damping

    float cutoffFrequency = 2000.0f;
    double sampleRate = 44100.0;
    float g = 0.0f, h = 0.0f, r2PlusG = 0.0f;

    std::vector<float> state; // s1..s4 per channel

    JUCE_LEAK_DETECTOR (CrossoverFilter)
};
} // namespace brumo
