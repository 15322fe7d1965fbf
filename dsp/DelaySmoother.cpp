/*
 * Keeps the coefficient G in step with cutoff and sample rate; prepare() also resizes and zeroes
 * each channel's state.
 */
#include "dsp/DelaySmoother.h"

#include <algorithm>
#include <cmath>

namespace rilk
{
DelaySmoother::DelaySmoother()
{
    update();
}

void DelaySmoother::setCutoffFrequency (double newCutoffHz)
{
    cutoffFrequency = newCutoffHz;
    update();
}

void DelaySmoother::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    state.resize (spec.numChannels);
    update();
    reset();
}

void DelaySmoother::reset (double newValue) noexcept
{
    std::fill (state.begin(), state.end(), newValue);
}

void DelaySmoother::update() noexcept
{
    // g = tan(pi fc / fs); at the defaults of 1000 Hz and 44100 Hz, g ≈ 0.0714 and G ≈ 0.0666.
    const auto g = std::tan (juce::MathConstants<double>::pi * cutoffFrequency / sampleRate);
    G = g / (1 + g);
}
} // namespace rilk
