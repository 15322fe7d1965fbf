#pragma once

#include "engine/filters/StereoIirFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace brumo
{
using TelephoneFilterStage = StereoIirFilter;

// Four identical second-order sections in series (a steep 8th-order slope),
// one running state per channel per section.
class TelephoneFilterBank
{
public:
    static constexpr int numStages = 4;

    template <size_t index>
    TelephoneFilterStage& get() noexcept { return stages[index]; }
    template <size_t index>
    const TelephoneFilterStage& get() const noexcept { return stages[index]; }

    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;
    void reset() noexcept;

    // Gives all four sections the same design (b0, b1, b2, a0, a1, a2); running
    // state is kept and, once sized, nothing is allocated.
    void setCoefficients (const std::array<float, 6>& design);

    // The sections in processing order, for running several banks as one series.
    std::array<StereoIirFilter*, numStages> sections() noexcept;

private:
    std::array<TelephoneFilterStage, numStages> stages;
};
} // namespace brumo
