#pragma once

#include "engine/filters/StereoIirFilter.h"
#include "engine/reverb/BandLimitingFilters.h"
#include "engine/reverb/PlateReverb.h"
#include "engine/reverb/ReverbSlotSettings.h"

#include <juce_dsp/juce_dsp.h>

namespace brumo
{
// A complete algorithmic reverb around one plate: input gain, a band-limiting
// filter pair, the plate, a second filter pair, a dry/wet mixer, output gain and
// a fixed-frequency peak.
// Plain version, compared bit for bit in the tests: tests/engine/reverb/reference/ReverbSlotReference.h
class ReverbSlot
{
public:
    ReverbSlot();

    // Not on the audio thread while it processes; ends in a reset.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Needs a previous prepare: the filters are designed at the prepared rate.
    void setup (const ReverbSlotSettings& settings);

    void reset() noexcept;

    // One or two channels, at most the prepared block size; in place.
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    // process() for `count` slots, each on its own block of the same length, stage
    // by stage across the slots so that their filters run side by side.
    static void processGroup (ReverbSlot* const* slots, const juce::dsp::AudioBlock<float>* blocks, size_t count) noexcept;
    static constexpr size_t maxGroupSize = 4;

    const PlateReverb& getPlate() const noexcept { return plate; }

    static constexpr float peakFrequencyHz = 1940.0f;
    static constexpr float peakQ = 1.09f;

private:
    // The framework's second-order filter per channel, term for term; see StereoIirFilter.
    using PeakFilter = StereoIirFilter;

    juce::dsp::ProcessSpec spec { 0.0, 0, 0 };
    juce::dsp::Gain<float> inputStage;
    juce::dsp::Gain<float> outputStage;
    juce::dsp::DryWetMixer<float> mixer;
    PlateReverb plate;
    BandLimitingFilters preFilters;  // low-pass, then high-pass
    BandLimitingFilters postFilters; // low-pass, then high-pass
    PeakFilter peakFilter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbSlot)
};
} // namespace brumo
