#pragma once

#include "tests/engine/reverb/reference/PlateReverbReference.h"
#include "engine/reverb/ReverbSlotSettings.h"

#include <juce_dsp/juce_dsp.h>

namespace brumo::test
{
// The reverb slot as it ran before its filters were interleaved, with the
// framework's state-variable filters and the per-sample plate: the reference the
// slot must match bit for bit.
//
// A complete algorithmic reverb around one plate: input gain, a band-limiting
// filter pair, the plate, a second filter pair, a dry/wet mixer, output gain and
// a fixed-frequency peak.
class ReverbSlotReference
{
public:
    ReverbSlotReference();

    // Not on the audio thread while it processes; ends in a reset.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Needs a previous prepare: the filters are designed at the prepared rate.
    void setup (const brumo::ReverbSlotSettings& settings);

    void reset() noexcept;

    // One or two channels, at most the prepared block size; in place.
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    const PlateReverbReference& getPlate() const noexcept { return plate; }

    static constexpr float peakFrequencyHz = 1940.0f;
    static constexpr float peakQ = 1.09f;

private:
    using Filter = juce::dsp::StateVariableTPTFilter<float>;
    using FilterPair = juce::dsp::ProcessorChain<Filter, Filter>; // low-pass, then high-pass
    using PeakFilter = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    juce::dsp::ProcessSpec spec { 0.0, 0, 0 };
    juce::dsp::Gain<float> inputStage;
    juce::dsp::Gain<float> outputStage;
    juce::dsp::DryWetMixer<float> mixer;
    PlateReverbReference plate;
    FilterPair preFilters;
    FilterPair postFilters;
    PeakFilter peakFilter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbSlotReference)
};
} // namespace brumo::test
