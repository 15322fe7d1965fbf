/*
 * Holds the coefficients g, h and R2 of a state-variable filter and two state values per channel;
 * prepare sizes and clears the state for the channel count, and each cutoff change or prepare
 * recomputes the coefficients from the cutoff, sample rate and resonance.
 */
#include "engine/delay/EchoFilter.h"

#include "dsp/FloatBits.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brumo
{
EchoFilter::EchoFilter()
{
    update();
}

void EchoFilter::setCutoffFrequency (float newCutoffHz) noexcept
{
    cutoffFrequency = newCutoffHz;
    update();
}

void EchoFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    s1.resize (spec.numChannels);
    s2.resize (spec.numChannels);
    reset();
    update();
}

void EchoFilter::reset() noexcept
{
    std::fill (s1.begin(), s1.end(), 0.0f);
    std::fill (s2.begin(), s2.end(), 0.0f);
}

void EchoFilter::snapToZero() noexcept
{
    // Very small state values become +0, so a decaying echo path can come to pass restsAtZero.
    for (auto* state : { &s1, &s2 })
        for (auto& element : *state)
            juce::dsp::util::snapToZero (element);
}

bool EchoFilter::restsAtZero() const noexcept
{
    // Compares bits, so a state of -0 does not count as resting.
    return std::all_of (s1.begin(), s1.end(), rilk::isPositiveZero) && std::all_of (s2.begin(), s2.end(), rilk::isPositiveZero);
}

void EchoFilter::update() noexcept
{
    // Mixed precision exactly as the framework's filter computes it.
    g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoffFrequency / sampleRate));
    R2 = static_cast<float> (1.0 / resonance);
    h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
}
} // namespace brumo
