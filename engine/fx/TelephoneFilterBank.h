#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace brumo
{
using TelephoneFilterStage = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

// Four identical second-order sections in series (a steep 8th-order slope),
// one filter per channel per section.
class TelephoneFilterBank
    : public juce::dsp::ProcessorChain<TelephoneFilterStage, TelephoneFilterStage, TelephoneFilterStage, TelephoneFilterStage>
{
public:
    // Gives all four sections the same design (b0, b1, b2, a0, a1, a2); running
    // state is kept and, once sized, nothing is allocated.
    void setCoefficients (const std::array<float, 6>& design);
};
} // namespace brumo
