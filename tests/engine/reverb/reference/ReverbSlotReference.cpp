#include "tests/engine/reverb/reference/ReverbSlotReference.h"

#include "engine/FilterFrequency.h"

namespace brumo::test
{
namespace
{
constexpr float filterResonance = 0.707f;

// A state-variable filter designed at or above half the rate gets a negative
// tan (pi fc / fs) and runs away. The slots' low-pass corners (up to 8770 Hz) lie
// above half of 8, 11.025 and 16 kHz, so every corner is limited below half the
// rate as the chain's own filters are; from 22.05 kHz up none is touched.
void configure (juce::dsp::StateVariableTPTFilter<float>& filter, juce::dsp::StateVariableTPTFilterType type,
                float cutoffHz, double sampleRate)
{
    filter.setType (type);
    filter.setResonance (filterResonance);
    filter.setCutoffFrequency (limitDesignFrequency (cutoffHz, sampleRate));
}
} // namespace

ReverbSlotReference::ReverbSlotReference()
{
    inputStage.setGainLinear (0.0f);
    outputStage.setGainLinear (0.0f);
    inputStage.setRampDurationSeconds (0.0);
    outputStage.setRampDurationSeconds (0.0);

    // A neutral second-order set from the start, so that the per-channel filters
    // are sized for the peak at prepare and never resize while processing.
    *peakFilter.state = juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
}

void ReverbSlotReference::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    inputStage.prepare (spec);
    outputStage.prepare (spec);
    mixer.prepare (spec);
    plate.prepare (spec);
    preFilters.get<0>().prepare (spec);
    preFilters.get<1>().prepare (spec);
    postFilters.get<0>().prepare (spec);
    postFilters.get<1>().prepare (spec);
    peakFilter.prepare (spec);
    reset();
}

void ReverbSlotReference::setup (const brumo::ReverbSlotSettings& s)
{
    const auto unit = [] (float value) { return juce::jlimit (0.0f, 1.0f, value); };

    inputStage.setGainLinear (s.inputGainFactor);
    outputStage.setGainLinear (s.outputGainFactor);

    mixer.setWetMixProportion (unit (s.mix));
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
    using Type = juce::dsp::StateVariableTPTFilterType;
    configure (preFilters.get<0>(), Type::lowpass, s.preLowPassHz, rate);
    configure (preFilters.get<1>(), Type::highpass, s.preHighPassHz, rate);
    configure (postFilters.get<0>(), Type::lowpass, s.postLowPassHz, rate);
    configure (postFilters.get<1>(), Type::highpass, s.postHighPassHz, rate);

    *peakFilter.state = *juce::dsp::IIR::Coefficients<float>::makePeakFilter (spec.sampleRate, peakFrequencyHz, peakQ, s.peakGain);
}

void ReverbSlotReference::reset() noexcept
{
    inputStage.reset();
    outputStage.reset();
    mixer.reset();
    plate.reset();
    preFilters.get<0>().reset();
    preFilters.get<1>().reset();
    postFilters.get<0>().reset();
    postFilters.get<1>().reset();
    peakFilter.reset();
}

void ReverbSlotReference::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const juce::dsp::ProcessContextReplacing<float> context (block);

    inputStage.process (context);
    mixer.pushDrySamples (block);
    preFilters.process (context);
    plate.process (block);
    postFilters.process (context);
    mixer.mixWetSamples (block);
    outputStage.process (context);
    peakFilter.process (context);
}
} // namespace brumo::test
