/*
 * Runs each slot's chain in place on its block: input gain, pre band-limiting, plate, post
 * band-limiting, dry/wet mix, output gain and peak filter. processGroup takes several slots and
 * hands each stage the whole group at once, so the filter, plate and IIR group routines can work
 * on them side by side. The dry signal is taken after the input gain and blended back in after the
 * post filters. As a result, the input gain scales both paths, while the output gain and the peak
 * apply to the mixed signal.
 */
#include "engine/reverb/ReverbSlot.h"

#include "engine/FilterFrequency.h"
#include "engine/filters/IirCascade.h"

#include <algorithm>

namespace brumo
{
namespace
{
// A Q of 1/sqrt(2) gives a maximally flat, Butterworth-style corner.
constexpr float filterResonance = 0.707f;

// A state-variable filter designed at or above half the rate gets a negative
// tan (pi fc / fs) and runs away. The slots' low-pass corners (up to 8770 Hz) lie
// above half of 8, 11.025 and 16 kHz, so every corner is limited below half the
// rate as the chain's own filters are; from 22.05 kHz up none is touched.
void configure (BandLimitingFilters& filters, float lowPassHz, float highPassHz, double sampleRate)
{
    filters.setLowPass (limitDesignFrequency (lowPassHz, sampleRate), filterResonance);
    filters.setHighPass (limitDesignFrequency (highPassHz, sampleRate), filterResonance);
}
} // namespace

// Zero gain with no ramp keeps a slot silent until setup gives its gains, and makes every later
// gain change take effect at once.
ReverbSlot::ReverbSlot()
{
    inputStage.setGainLinear (0.0f);
    outputStage.setGainLinear (0.0f);
    inputStage.setRampDurationSeconds (0.0);
    outputStage.setRampDurationSeconds (0.0);

    // A neutral second-order set until setup designs the peak.
    *peakFilter.state = juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
}

void ReverbSlot::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    inputStage.prepare (spec);
    outputStage.prepare (spec);
    mixer.prepare (spec);
    plate.prepare (spec);
    preFilters.prepare (spec);
    postFilters.prepare (spec);
    peakFilter.prepare (spec);
    // Clears state left from any earlier rate or block size, after every stage has been resized.
    reset();
}

void ReverbSlot::setup (const ReverbSlotSettings& s)
{
    // The mix and all plate settings except modulation depth and rate are clamped to 0..1; the
    // gains and modulation values pass through as given.
    const auto unit = [] (float value) { return juce::jlimit (0.0f, 1.0f, value); };

    inputStage.setGainLinear (s.inputGainFactor);
    outputStage.setGainLinear (s.outputGainFactor);

    mixer.setWetMixProportion (unit (s.mix));
    // The balanced rule crossfades dry and wet so their levels trade off across the mix range
    // rather than summing linearly.
    mixer.setMixingRule (juce::dsp::DryWetMixingRule::balanced);

    plate.setDamping (unit (s.damping));
    plate.setDecay (unit (s.decay));
    plate.setInputDiffusion1 (unit (s.inputDiffusion1));
    plate.setInputDiffusion2 (unit (s.inputDiffusion2));
    plate.setDecayDiffusion1 (unit (s.decayDiffusion1));
    plate.setDecayDiffusion2 (unit (s.decayDiffusion2));
    plate.setBandwidth (unit (s.bandwidth));
    plate.setModulationDepth (s.modulationDepth);
    plate.setModulationRate (s.modulationRate);

    // Before any prepare the filters run at the framework's default rate.
    const auto rate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    configure (preFilters, s.preLowPassHz, s.preHighPassHz, rate);
    configure (postFilters, s.postLowPassHz, s.postHighPassHz, rate);

    *peakFilter.state = *juce::dsp::IIR::Coefficients<float>::makePeakFilter (spec.sampleRate, peakFrequencyHz, peakQ, s.peakGain);
}

void ReverbSlot::reset() noexcept
{
    inputStage.reset();
    outputStage.reset();
    mixer.reset();
    plate.reset();
    preFilters.reset();
    postFilters.reset();
    peakFilter.reset();
}

void ReverbSlot::process (juce::dsp::AudioBlock<float> block) noexcept
{
    // A single slot is a group of one, so both paths share the same code.
    ReverbSlot* const self[] = { this };
    processGroup (self, &block, 1);
}

void ReverbSlot::processGroup (ReverbSlot* const* slots, const juce::dsp::AudioBlock<float>* blocks, size_t count) noexcept
{
    jassert (count <= maxGroupSize);
    // In release builds any extra slots are ignored rather than overrunning the fixed arrays.
    count = std::min (count, maxGroupSize);
    BandLimitingFilters* filters[maxGroupSize] {};

    for (size_t i = 0; i < count; ++i)
    {
        // The blocks are const, but the processing context needs a mutable block; the copy still
        // refers to the caller's samples.
        auto block = blocks[i];
        slots[i]->inputStage.process (juce::dsp::ProcessContextReplacing<float> (block));
        // The dry samples are stored after the input gain but before any filtering or reverb.
        slots[i]->mixer.pushDrySamples (blocks[i]);
        filters[i] = &slots[i]->preFilters;
    }
    BandLimitingFilters::processGroup (filters, blocks, count);

    PlateReverb* plates[maxGroupSize] {};
    for (size_t i = 0; i < count; ++i)
    {
        plates[i] = &slots[i]->plate;
        // The same array is refilled with the post filters, which run only after every plate in
        // the group has finished.
        filters[i] = &slots[i]->postFilters;
    }
    PlateReverb::processGroup (plates, blocks, count);
    BandLimitingFilters::processGroup (filters, blocks, count);

    StereoIirFilter* peaks[maxGroupSize] {};
    for (size_t i = 0; i < count; ++i)
    {
        auto block = blocks[i];
        const juce::dsp::ProcessContextReplacing<float> context (block);
        // Blends the dry samples stored earlier with the filtered wet signal now in the block.
        slots[i]->mixer.mixWetSamples (blocks[i]);
        slots[i]->outputStage.process (context);
        peaks[i] = &slots[i]->peakFilter;
    }
    // The peak filters run last, on the block after output gain.
    IirCascade::processSideBySide (peaks, blocks, static_cast<int> (count));
}
} // namespace brumo
