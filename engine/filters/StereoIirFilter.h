#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace brumo
{
// A second-order IIR filter for up to two channels sharing one coefficient set: the
// framework's transposed direct form II (juce::dsp::IIR::Filter) term for term, with
// its state snapped to zero at the end of every processed block, but holding the
// running state itself so that IirCascade can run both channels and several filters
// in series side by side. Replacing the coefficient set keeps the running state.
class StereoIirFilter
{
public:
    static constexpr int maxChannels = 2;

    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    // Prepares for min(spec.numChannels, 2) channels and clears the state.
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;
    void reset() noexcept;

    // Filters the first min(block channels, prepared channels) channels in place.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    int getNumChannels() const noexcept { return numChannels; }

    // The shared coefficient set (b0, b1, b2, a1, a2 after the framework's a0 scaling).
    Coefficients::Ptr state { new Coefficients() };

    // Running state per channel: the two delayed sums of the transposed form.
    std::array<std::array<float, 2>, maxChannels> memory {};

private:
    int numChannels = 0;
};
} // namespace brumo
