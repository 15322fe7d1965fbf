/*
 * Splits each channel into low and high outputs with two cascaded state-variable low-pass stages,
 * keeping four state values per channel between calls. prepare sizes and zeroes that state and
 * designs the coefficients, and setCutoffFrequency redesigns the coefficients without touching the
 * state. The low and high outputs sum to the first stage's all-pass response.
 */
#pragma once

#include "engine/FilterFrequency.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace brumo::reference
{
// The crossover's straightforward per-channel, per-sample loop: the reference the
// interleaved implementation must match bit for bit.
class CrossoverFilterReference
{
public:
    // A negative channel count gives no state, and process then handles no channels. Each call
    // clears any earlier state.
    void prepare (double newSampleRate, int numChannels)
    {
        sampleRate = newSampleRate;
        state.assign (static_cast<size_t> (std::max (numChannels, 0)) * 4, 0.0f);
        updateCoefficients();
    }

    void setCutoffFrequency (float frequencyHz)
    {
        cutoffFrequency = frequencyHz;
        updateCoefficients();
    }

    void reset() { std::fill (state.begin(), state.end(), 0.0f); }

    void process (const juce::dsp::AudioBlock<float>& input, const juce::dsp::AudioBlock<float>& low,
                  const juce::dsp::AudioBlock<float>& high) noexcept
    {
        // Channels beyond the prepared state are skipped, and only the shortest block's length is
        // processed.
        const size_t numChannels = std::min ({ low.getNumChannels(), input.getNumChannels(), high.getNumChannels(), state.size() / 4 });
        const size_t numSamples = std::min ({ low.getNumSamples(), input.getNumSamples(), high.getNumSamples() });

        for (size_t c = 0; c < numChannels; ++c)
        {
            const float* in = input.getChannelPointer (c);
            float* lowOut = low.getChannelPointer (c);
            float* highOut = high.getChannelPointer (c);

            // The state is loaded into locals for the sample loop and written back afterwards, so
            // the next call continues where this one stopped.
            float s1 = state[c * 4], s2 = state[c * 4 + 1], s3 = state[c * 4 + 2], s4 = state[c * 4 + 3];

            for (size_t i = 0; i < numSamples; ++i)
            {
                const float x = in[i];

                // This is a trapezoidal step: h resolves the implicit feedback loop, and each
                // state moves by 2·g times its integrator input.
                const float yH = (x - r2PlusG * s1 - s2) * h;
                const float yB = g * yH + s1;
                s1 = g * yH + yB;
                const float yL = g * yB + s2;
                s2 = g * yB + yL;

                // A second, identical stage filters the first stage's low-pass output, which
                // steepens the low output's slope.
                const float yH2 = (yL - r2PlusG * s3 - s4) * h;
                const float yB2 = g * yH2 + s3;
                s3 = g * yH2 + yB2;
                const float yL2 = g * yB2 + s4;
                s4 = g * yB2 + yL2;

                lowOut[i] = yL2;
                // yL - r2·yB + yH is the first stage's all-pass output, so subtracting yL2 makes
                // low plus high equal that all-pass.
                highOut[i] = yL - r2 * yB + yH - yL2;
            }

            state[c * 4] = s1;
            state[c * 4 + 1] = s2;
            state[c * 4 + 2] = s3;
            state[c * 4 + 3] = s4;
        }
    }

private:
    void updateCoefficients()
    {
        const double cutoff = limitDesignFrequency (cutoffFrequency, sampleRate);
        // g is the prewarped integrator gain tan(π·fc/fs). Example: 2000 Hz at 44.1 kHz gives
        // tan(0.1425) ≈ 0.1434, and h ≈ 1 / (1 + 0.2029 + 0.0206) ≈ 0.817. The products r2·g and
        // g·g are formed in float, and only their sum is taken in double.
        g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate));
        h = static_cast<float> (1.0 / (1.0 + static_cast<double> (r2 * g) + static_cast<double> (g * g)));
        r2PlusG = r2 + g;
    }

    // √2 as the damping term gives each stage a Butterworth response.
    static constexpr float r2 = 1.4142135f;
    float cutoffFrequency = 2000.0f;
    double sampleRate = 44100.0;
    float g = 0.0f, h = 0.0f, r2PlusG = 0.0f;
    std::vector<float> state;
};
} // namespace brumo::reference
