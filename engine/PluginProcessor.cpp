/*
 * Owns the parameter tree, the preset manager and every signal stage, and runs them in a fixed
 * order each block: input gain, doubler, high-pass, two compressors, the band EQ folded into the
 * air stage, fixed peaks, limiter, the effects, delay and reverb sections, a last high-pass and
 * the output gain. Parameters are read once per block through pointers cached at construction. The
 * five that need new filter designs or de-esser settings are listened to, and their retunes take
 * the same callback lock as processBlock, so they never land inside a block. prepareToPlay must
 * run before audio: it sizes the work buffers, designs the fixed filters and arms the tail
 * counters that let the doubler, chorus and reverbs stop running when idle. State is saved as the
 * parameter tree plus any parameters it lacks, and it is restored behind listener gates that keep
 * the host from hearing its own restore as edits.
 */
#include "engine/PluginProcessor.h"

#include "dsp/PreparedSizePieces.h"
#include "editor/PluginEditor.h"
#include "engine/delay/DelayEffectSettings.h"
#include "engine/FilterFrequency.h"
#include "engine/filters/IirCascade.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parameters/ParameterLayout.h"
#include "engine/parameters/StateTreeNames.h"
#include "engine/parameters/StateValues.h"
#include "engine/parameters/ValueTreeStream.h"
#include "engine/reverb/ReverbGainCurve.h"
#include "engine/reverb/ReverbScan.h"
#include "engine/TailLength.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>

namespace brumo
{
namespace
{
// Fetches a parameter by id and casts it to the expected type; the cast yields null when the id
// names a parameter of another type or none at all.
template <typename ParameterType>
ParameterType* lookUp (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    return dynamic_cast<ParameterType*> (state.getParameter (id));
}

using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

// Q of a second-order Butterworth section, 1/√2; every fixed low-pass and high-pass here uses it.
constexpr float butterworthQ = 0.70710677f;
constexpr float inputTrim = 1.4125375f;     // +3 dB
constexpr float outputTrim = 0.25118864f;   // -12 dB
// Position of the main knob from which processBlock adds up to 6 dB of extra gain after the
// limiter.
constexpr float boostStart = 0.86f;

// Maps the normalised main knob to the make-up gain applied after the EQ, from 1 at 0 to the end
// value at 1, with the skew putting the knob's midpoint on the centre value. Here (centre - start)
// / (end - start) ≈ 0.360, so skew ≈ log 0.5 / log 0.360 ≈ 0.678.
juce::NormalisableRange<float> makeUpCurveRange()
{
    constexpr float start = 1.0f, centre = 1.7782794f, end = 3.1622777f;
    const float skew = std::log (0.5f) / std::log ((centre - start) / (end - start));
    return { start, end, 0.0f, skew, false };
}

// The framework's whole-buffer gain, but a factor within float tolerance of 1 is
// left out entirely rather than multiplied in.
void applyGain (juce::AudioBuffer<float>& buffer, float factor) noexcept
{
    if (juce::approximatelyEqual (factor, 1.0f))
        return;
    buffer.applyGain (factor);
}

// Fills every settings field at once, so each call fully defines the compressor for the block; the
// fields between release and make-up gain hold the same fixed values for every compressor here.
void setCompressor (brumo::Compressor& compressor,
                    float threshold,
                    float ratio,
                    float knee,
                    float attackMs,
                    float releaseMs,
                    float makeupGain,
                    float mix) noexcept
{
    compressor.settings = { threshold, ratio, knee, attackMs, releaseMs, 0.0f, 1.0f, 0.0f, 0.0f, makeupGain, mix };
}

// Non-finite input samples (a host glitch or a broken plug-in upstream) would
// poison every recursive state in the chain; treat them as silence.
void replaceNonFiniteSamples (juce::AudioBuffer<float>& buffer) noexcept
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}

// Most stages are prepared with the processing spec as it is; these take it in
// their own terms.
template <typename Stage>
void prepareStage (Stage& stage, const juce::dsp::ProcessSpec& spec)
{
    stage.prepare (spec);
}

// Each chorus runs one channel.
void prepareStage (Chorus& chorus, const juce::dsp::ProcessSpec& spec)
{
    // The spec's channel count is replaced by 1, because processFxSection feeds each chorus a
    // one-channel copy.
    chorus.prepare ({ spec.sampleRate, spec.maximumBlockSize, 1 });
}

void prepareStage (AdaptiveOneKnobDeEsser& deEsser, const juce::dsp::ProcessSpec& spec)
{
    // The de-esser takes the rate, block size and channel count as separate ints.
    deEsser.prepare (spec.sampleRate, static_cast<int> (spec.maximumBlockSize), static_cast<int> (spec.numChannels));
}

void prepareStage (Doubler& doubler, const juce::dsp::ProcessSpec& spec)
{
    // The doubler takes no channel count; processDoubler only runs it on exactly two channels.
    doubler.prepare (spec.sampleRate, static_cast<int> (spec.maximumBlockSize));
}

// Reports whether any channel holds a NaN or an infinity, without a branch per sample.
bool containsNonFinite (const juce::AudioBuffer<float>& buffer) noexcept
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* samples = buffer.getReadPointer (c);
        float probe = 0.0f;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            probe += samples[i] * 0.0f;  // NaN as soon as one sample is NaN or infinite
        // Finite samples leave the probe at 0 or -0, and both compare equal to 0.0f; a NaN probe
        // compares unequal to everything, so the test returns true.
        if (probe != 0.0f)
            return true;
    }
    return false;
}
} // namespace

// Declares stereo input and output buses; isBusesLayoutSupported also admits mono-to-mono and
// mono-to-stereo. The preset manager is handed the parameter tree, and makeUpCurve gets its fixed
// range.
PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, stateType, createParameterLayout()),
      presetManager (valueTreeState),
      makeUpCurve (makeUpCurveRange())
{
    namespace id = ParameterIds;
    // Each parameter is looked up once here, so the audio thread reads values through pointers
    // instead of searching by id every block.
    inputGain = lookUp<juce::AudioParameterFloat> (valueTreeState, id::inputGain);
    outputGain = lookUp<juce::AudioParameterFloat> (valueTreeState, id::outputGain);
    main = lookUp<juce::AudioParameterFloat> (valueTreeState, id::main);
    eqSection = lookUp<juce::AudioParameterBool> (valueTreeState, id::eqSection);
    band1Gain = lookUp<juce::AudioParameterFloat> (valueTreeState, id::band1Gain);
    band2Gain = lookUp<juce::AudioParameterFloat> (valueTreeState, id::band2Gain);
    band3Gain = lookUp<juce::AudioParameterFloat> (valueTreeState, id::band3Gain);
    fxSection = lookUp<juce::AudioParameterBool> (valueTreeState, id::fxSection);
    deesserThreshold = lookUp<juce::AudioParameterFloat> (valueTreeState, id::deesserThreshold);
    drive = lookUp<juce::AudioParameterFloat> (valueTreeState, id::drive);
    telephone = lookUp<juce::AudioParameterFloat> (valueTreeState, id::telephone);
    chorus = lookUp<juce::AudioParameterFloat> (valueTreeState, id::chorus);
    delaySection = lookUp<juce::AudioParameterBool> (valueTreeState, id::delaySection);
    delayMix = lookUp<juce::AudioParameterFloat> (valueTreeState, id::delayMix);
    delayTime = lookUp<juce::AudioParameterChoice> (valueTreeState, id::delayTime);
    delayFeedback = lookUp<juce::AudioParameterFloat> (valueTreeState, id::delayFeedback);
    delayPingPong = lookUp<juce::AudioParameterBool> (valueTreeState, id::delayPingPong);
    delayFilter = lookUp<juce::AudioParameterFloat> (valueTreeState, id::delayFilter);
    reverbSection = lookUp<juce::AudioParameterBool> (valueTreeState, id::reverbSection);
    reverbEnableShort = lookUp<juce::AudioParameterBool> (valueTreeState, id::reverbEnableShort);
    reverbEnableSmall = lookUp<juce::AudioParameterBool> (valueTreeState, id::reverbEnableSmall);
    reverbEnableBig = lookUp<juce::AudioParameterBool> (valueTreeState, id::reverbEnableBig);
    reverbEnableLush = lookUp<juce::AudioParameterBool> (valueTreeState, id::reverbEnableLush);
    reverbGainShort = lookUp<juce::AudioParameterFloat> (valueTreeState, id::reverbGainShort);
    reverbGainSmall = lookUp<juce::AudioParameterFloat> (valueTreeState, id::reverbGainSmall);
    reverbGainBig = lookUp<juce::AudioParameterFloat> (valueTreeState, id::reverbGainBig);
    reverbGainLush = lookUp<juce::AudioParameterFloat> (valueTreeState, id::reverbGainLush);
    airEqIntensity = lookUp<juce::AudioParameterFloat> (valueTreeState, id::airEqIntensity);
    doublerIntensity = lookUp<juce::AudioParameterFloat> (valueTreeState, id::doublerIntensity);
    bypass = lookUp<juce::AudioParameterBool> (valueTreeState, id::bypass);

    // Only these five drive filter designs or de-esser settings that must be rebuilt when they
    // change; every other parameter is read live in processBlock. The destructor removes the same
    // list.
    for (const auto* id : { &id::band1Gain, &id::band2Gain, &id::band3Gain, &id::deesserThreshold, &id::telephone })
        valueTreeState.addParameterListener (*id, this);

    // Prepared on the loader thread; construction does not wait for it.
    shortReverb.loadImpulseResponse (BinaryData::ShortReverb_wav, static_cast<size_t> (BinaryData::ShortReverb_wavSize));

    // A new instance starts on the start preset, not on the layout defaults.
    if (! presetManager.factoryPresets.empty())
        presetManager.loadPreset (presetManager.factoryPresets.front());
}

PluginProcessor::~PluginProcessor()
{
    namespace id = ParameterIds;
    for (const auto* id : { &id::band1Gain, &id::band2Gain, &id::band3Gain, &id::deesserThreshold, &id::telephone })
        valueTreeState.removeParameterListener (*id, this);

    // The members go before the framework base: leave it no gate to call.
    const juce::ScopedLock lock (listenerGatesLock);
    for (const auto& gate : listenerGates)
        juce::AudioProcessor::removeListener (gate.get());
    listenerGates.clear();
}

const juce::String PluginProcessor::getName() const { return "Aurelo"; }

// Visits each stage that prepare and reset cover. A stage left off this list is never prepared or
// cleared. The compressors, the meters and the ducker are handled separately.
template <typename Visit>
void PluginProcessor::forEachSignalStage (Visit&& visit)
{
    visit (doubler);
    visit (highPass90);
    visit (eqLow);
    visit (eqMid);
    visit (eqHigh);
    visit (airEq);
    visit (peak527Hz);
    visit (peak10kHz);
    visit (deEsser);
    visit (telephoneLowPass);
    visit (telephoneHighPass);
    visit (chorusLeft);
    visit (chorusRight);
    visit (delayEffect);
    visit (shortReverb);
    for (auto& slot : reverbSlots)
        visit (slot);
    visit (reverbLowPass1);
    visit (reverbLowPass2);
    visit (highPass100);
}

// Calls reset on each listed stage; runs when playback stops and after a non-finite block.
void PluginProcessor::resetSignalStages()
{
    forEachSignalStage ([] (auto& stage) { stage.reset(); });
}

void PluginProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // No block runs now, but a parameter change on another thread may be retuning.
    const juce::ScopedLock callbackLock (getCallbackLock());

    // A rate that is not finite or lies outside the supported span leaves the processor suspended,
    // and processBlock then outputs silence. A later prepare at a supported rate lifts the
    // suspension.
    const bool supportedRate = std::isfinite (sampleRate) && sampleRate >= lowestSampleRate && sampleRate <= highestSampleRate;
    suspendProcessing (! supportedRate);
    if (! supportedRate)
        return;

    // Stages are sized for the output bus; processBlock limits its filter blocks to this many
    // channels.
    const auto numChannels = static_cast<juce::uint32> (juce::jmax (0, getMainBusNumOutputChannels()));
    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (juce::jmax (0, maximumBlockSize)), numChannels };
    preparedChannels = static_cast<int> (numChannels);
    // Stored atomically because updateFilter and getTailLengthSeconds read it from other threads.
    currentSampleRate.store (sampleRate, std::memory_order_relaxed);

    // The dry copy for drive and the two one-channel chorus buffers each hold one maximum block;
    // longer host blocks are cut into pieces of that size.
    driveDryBuffer.setSize (preparedChannels, juce::jmax (0, maximumBlockSize));
    driveDryBuffer.clear();
    for (auto* chorusBuffer : { &chorusBufferLeft, &chorusBufferRight })
    {
        chorusBuffer->setSize (1, juce::jmax (0, maximumBlockSize));
        chorusBuffer->clear();
    }

    // Preparing a stage also clears it.
    forEachSignalStage ([&spec] (auto& stage) { prepareStage (stage, spec); });
    inputLevel.prepare (spec);
    outputLevel.prepare (spec);
    for (auto* compressor : { &compressor1, &compressor2, &limiter })
        compressor->prepare (sampleRate);
    reverbDucker.prepare (spec);

    reverbWorkBuffer.setSize (static_cast<int> (spec.numChannels), static_cast<int> (spec.maximumBlockSize));
    reverbSumBuffer.setSize (static_cast<int> (spec.numChannels), static_cast<int> (spec.maximumBlockSize));
    // One group of channels per reverb slot, stacked: with n output channels, slot i uses channels
    // i·n to i·n + n - 1.
    reverbSlotBuffer.setSize (static_cast<int> (spec.numChannels * reverbSlots.size()), static_cast<int> (spec.maximumBlockSize));

    // The fixed designs; the parameter-driven ones come from updateFilter below.
    *highPass90.state = ArrayCoefficients::makeHighPass (sampleRate, limitDesignFrequency (90.0f, sampleRate), butterworthQ);
    *peak527Hz.state = ArrayCoefficients::makePeakFilter (sampleRate, limitDesignFrequency (527.0f, sampleRate), 0.45f, 0.74989421f);
    *peak10kHz.state = ArrayCoefficients::makePeakFilter (sampleRate, limitDesignFrequency (10000.0f, sampleRate), 1.5f, 0.89125094f);
    // Both reverb low-passes share one design; run in series, they give a steeper slope.
    for (auto* lowPass : { &reverbLowPass2, &reverbLowPass1 })
        *lowPass->state = ArrayCoefficients::makeLowPass (sampleRate, limitDesignFrequency (5000.0f, sampleRate), butterworthQ);
    *highPass100.state = ArrayCoefficients::makeHighPass (sampleRate, limitDesignFrequency (100.0f, sampleRate), butterworthQ);
    doubler.setCrossoverFrequency (100.0f);

    // Designs the EQ bands and the telephone filters from the current parameter values. This
    // relies on the filter kinds from lowBandFilter to telephoneFilters being consecutive.
    for (int kind = lowBandFilter; kind <= telephoneFilters; ++kind)
        updateFilter (kind);

    // In processReverbs, slots 0 to 2 take gains 1 to 3, so small, big and lush line up with their
    // enable and gain parameters.
    reverbSlots[0].setup (ReverbSlotSettings::small());
    reverbSlots[1].setup (ReverbSlotSettings::big());
    reverbSlots[2].setup (ReverbSlotSettings::lush());

    // Tail lengths in samples: 2 s of silence stops a reverb or the chorus, and 0.25 s stops the
    // doubler. At 48 kHz that is 96000 and 12000 samples.
    reverbTailLength = juce::roundToInt (2.0 * sampleRate);
    chorusTailLength = juce::roundToInt (2.0 * sampleRate);
    doublerTailLength = juce::roundToInt (0.25 * sampleRate);
    // Counters start full, so every tail stage stays idle until sound, a chorus amount or a
    // doubler intensity restarts it.
    for (auto& counter : reverbTailSamples)
        counter = reverbTailLength;
    doublerTailSamples = doublerTailLength;
    chorusTailSamples = chorusTailLength;
}

void PluginProcessor::releaseResources()
{
    const juce::ScopedLock callbackLock (getCallbackLock());

    // The compressors and the reverb ducker keep their levels until the next prepare.
    resetSignalStages();
    inputLevel.reset();
    outputLevel.reset();
}

// Reads a switch parameter's current state. It is static, so the lambdas in the reverb section and
// in getTailLengthSeconds can call it without capturing this.
bool PluginProcessor::isOn (const juce::AudioParameterBool* parameter)
{
    return parameter->get();
}

// The parameter's value mapped back into 0 to 1 through its range, so doubler and air intensity
// follow the knob's position rather than its raw value.
float PluginProcessor::normalisedPosition (const juce::AudioParameterFloat& parameter)
{
    return parameter.convertTo0to1 (parameter.get());
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& /*midi*/)
{
    // Retunes on parameter changes hold the same (recursive) lock, so they never
    // land inside a block, whether or not the host binding already holds it.
    const juce::ScopedLock callbackLock (getCallbackLock());
    // Flushes denormals for the block, so decaying filter and reverb states do not fall into slow
    // subnormal arithmetic.
    const juce::ScopedNoDenormals noDenormals;

    // Set by prepareToPlay at an unsupported rate; the stages may not be prepared then, so the
    // block is silenced.
    if (isSuspended())
    {
        buffer.clear();
        return;
    }

    const int numSamples = buffer.getNumSamples();

    // With a mono input on a stereo output, only channel 0 carries signal. Copying it to channel 1
    // before the bypass test lets bypass send the mono signal to both sides too. A buffer marked
    // as cleared is already silent.
    if (getTotalNumInputChannels() == 1 && getTotalNumOutputChannels() == 2 && buffer.getNumChannels() >= 2
        && ! buffer.hasBeenCleared())
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);

    if (isOn (bypass))
        return;

    replaceNonFiniteSamples (buffer);

    // The filters exist only for the channels they were prepared for.
    auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (
        0, static_cast<size_t> (juce::jmin (buffer.getNumChannels(), preparedChannels)));
    const juce::dsp::ProcessContextReplacing<float> context (block);

    // The main knob is read once per block; it sets the first compressor's mix, the gains after
    // the compressors and the EQ, and the late boost.
    const float comp = main->get();

    // The fixed input trim, then the user's input gain, both as linear factors.
    applyGain (buffer, inputTrim);
    applyGain (buffer, inputGain->get());

    processDoubler (buffer);

    // The input meter reads the signal after the doubler, not the raw input.
    inputLevel.measure (context);

    highPass90.process (context);

    // Compressor 1's mix follows the main knob, while compressor 2 always runs at mix 1. Both are
    // rewritten every block.
    setCompressor (compressor1, -33.0f, 10.0f, 0.3f, 0.0f, 80.0f, 1.3645831f, comp);
    setCompressor (compressor2, -18.0f, 4.0f, 0.3f, 0.9f, 100.0f, 1.5488166f, 1.0f);
    compressor1.process (buffer);
    compressor2.process (buffer);

    // Gain grows linearly with the main knob: 1 at 0, 2 at full.
    applyGain (buffer, 1.0f + comp);

    // The bands run in the air stage's detector pass, the fixed peaks in its filter pass,
    // where they can.
    StereoIirFilter* const fixedPeaks[] = { &peak527Hz, &peak10kHz };
    // Stays false when the EQ section is off or the air stage did not take the fixed peaks; the
    // peaks then run on their own below.
    bool peaksDone = false;
    if (isOn (eqSection))
    {
        StereoIirFilter* const bands[] = { &eqLow, &eqMid, &eqHigh };
        peaksDone = processAirEq (buffer, bands, 3, fixedPeaks, 2);
    }

    if (! peaksDone)
        IirCascade::process (fixedPeaks, 2, block);

    // Make-up gain from the skewed curve: 1 at knob 0, the curve's centre at 0.5, its end value at
    // 1.
    applyGain (buffer, makeUpCurve.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, comp)));

    // The limiter comes after all the EQ and make-up gain, so it sees their peaks.
    setCompressor (limiter, -1.0f, 31.0f, 0.0f, 2.4f, 80.0f, 2.2387211f, 1.0f);
    limiter.process (buffer);

    // boostStart is the smallest float not below 0.86, so this float test is the same as one in double.
    if (comp >= boostStart)
    {
        // Rises linearly from 0 dB at boostStart to 6 dB at full; for comp 0.93, (0.07 × 6) / 0.14
        // = 3 dB.
        const float boostDb = (comp - boostStart) * 6.0f / (1.0f - boostStart);
        applyGain (buffer, juce::Decibels::decibelsToGain (boostDb));
    }

    // The sections run in order: effects, delay, then reverb; each handles its own switch.
    processFxSection (buffer);
    processDelaySection (buffer);
    processReverbSection (buffer);

    highPass100.process (context);

    applyGain (buffer, outputTrim);
    applyGain (buffer, outputGain->get());

    // Checked after the output gain, so an overflow anywhere in the chain is caught before the
    // meter or the host sees it.
    if (containsNonFinite (buffer))
    {
        // Only an overflow inside the chain gets here; drop the block and start clean.
        buffer.clear();
        resetAfterNonFiniteOutput();
    }

    // The output meter reads the block as the host gets it, which is silence after a dropped
    // block.
    outputLevel.measure (context);
}

void PluginProcessor::processDoubler (juce::AudioBuffer<float>& buffer)
{
    // Runs only on exactly two channels, so mono layouts bypass the doubler.
    if (! isOn (fxSection) || buffer.getNumChannels() != 2)
        return;

    const float intensity = normalisedPosition (*doublerIntensity);

    // Any intensity restarts the tail counter. At zero, the doubler keeps running until
    // doublerTailLength samples have passed, then stops. At 48 kHz with 512-sample blocks, that is
    // 24 more blocks.
    if (intensity > 0.0f)
        doublerTailSamples = 0;

    if (doublerTailSamples < doublerTailLength)
    {
        auto block = juce::dsp::AudioBlock<float> (buffer);
        doubler.setIntensity (intensity);
        doubler.process (block);

        if (intensity == 0.0f)
            doublerTailSamples += buffer.getNumSamples();
    }
}

// Runs the air stage on the prepared channels, with the bands as leaders and the fixed peaks as
// followers, and returns processThen's result. processBlock runs the peaks itself when the result
// is false.
bool PluginProcessor::processAirEq (juce::AudioBuffer<float>& buffer, StereoIirFilter* const* leaders, int numLeaders,
                                    StereoIirFilter* const* followers, int numFollowers)
{
    auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (
        0, static_cast<size_t> (juce::jmin (buffer.getNumChannels(), preparedChannels)));
    airEq.setIntensity (normalisedPosition (*airEqIntensity));
    return airEq.processThen (juce::dsp::ProcessContextReplacing<float> (block), leaders, numLeaders, followers, numFollowers);
}

void PluginProcessor::processFxSection (juce::AudioBuffer<float>& buffer)
{
    // Off freezes the section: nothing runs, nothing is reset, the chorus tail stands still.
    if (! isOn (fxSection))
        return;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    // Each effect is skipped at 0; the de-esser is also reset on reaching 0 by updateDeEsser.
    if (deesserThreshold->get() > 0.0f)
        deEsser.process (buffer);

    if (drive->get() > 0.0f)
        processDrive (buffer);

    // The telephone band-pass is eight sections, four low-pass and then four high-pass, run as one
    // cascade; updateFilter designs them from t.
    if (const float t = telephone->get(); t > 0.0f)
    {
        auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (
            0, static_cast<size_t> (juce::jmin (numChannels, preparedChannels)));
        const auto lowPass = telephoneLowPass.sections();
        const auto highPass = telephoneHighPass.sections();
        StereoIirFilter* const bandPass[] = { lowPass[0], lowPass[1], lowPass[2], lowPass[3],
                                              highPass[0], highPass[1], highPass[2], highPass[3] };
        IirCascade::process (bandPass, 8, block);
        // Gain rises with t: ×1 at t = 0, ×1.7 at t = 1.
        applyGain (buffer, 1.0f + 0.7f * t);
    }

    const float amount = chorus->get();
    // The same tail scheme as the doubler: a nonzero amount restarts the counter, and at 0 the
    // choruses run chorusTailLength more samples, then stop.
    if (amount > 0.0f)
        chorusTailSamples = 0;

    if (chorusTailSamples >= chorusTailLength || numChannels == 0)
        return;

    // The choruses run on copies sized for one prepared block.
    rilk::forEachPreparedSizePiece (numSamples, chorusBufferLeft.getNumSamples(), [&] (int start, int length) {
        chorusBufferLeft.copyFrom (0, 0, buffer, 0, start, length);
        if (numChannels == 2)
            chorusBufferRight.copyFrom (0, 0, buffer, 1, start, length);

        // The two sides use different rates, so left and right modulate apart.
        const float rates[] = { 0.6f, 0.65f };
        juce::AudioBuffer<float>* work[] = { &chorusBufferLeft, &chorusBufferRight };
        Chorus* effects[] = { &chorusLeft, &chorusRight };
        // Settings are reapplied for every piece and are the same on both sides except the rate.
        for (int side = 0; side < 2; ++side)
        {
            auto& effect = *effects[side];
            effect.setMix (amount * 0.5f);
            effect.setRate (rates[side]);
            effect.setFeedback (0.2f);
            effect.setCentreDelay (5.7f);
            effect.setDepth (0.25f);

            auto block = juce::dsp::AudioBlock<float> (*work[side]).getSubBlock (0, static_cast<size_t> (length));
            effect.process (juce::dsp::ProcessContextReplacing<float> (block));
            work[side]->applyGain (0, 0, length, 1.0f + 0.2f * amount);
        }

        // Only the chorus outputs are copied back; a mono buffer takes the left side only.
        buffer.copyFrom (0, start, chorusBufferLeft, 0, 0, length);
        if (numChannels == 2)
            buffer.copyFrom (1, start, chorusBufferRight, 0, 0, length);
    });

    if (amount == 0.0f)
        chorusTailSamples += numSamples;
}

void PluginProcessor::processDrive (juce::AudioBuffer<float>& buffer)
{
    const float d = drive->get();
    // preGain runs from 1 at d = 0 to 10^0.75 ≈ 5.62 at d = 1. scale sets the level of the clipped
    // part, about 0.351 at d = 1. The dry part is added at 1 - d, so d = 1 is fully clipped.
    const float preGain = (std::pow (10.0f, 0.75f) - 1.0f) * d + 1.0f;
    const float scale = d / (preGain / 2.5f + 0.6f);

    // The dry copy holds one prepared block.
    const int channels = juce::jmin (buffer.getNumChannels(), driveDryBuffer.getNumChannels());
    rilk::forEachPreparedSizePiece (buffer.getNumSamples(), driveDryBuffer.getNumSamples(), [&] (int start, int length) {
        // Per channel: save the dry signal, boost it, hard-clip it to ±1, scale it, then add the
        // saved dry signal at 1 - d.
        for (int c = 0; c < channels; ++c)
        {
            driveDryBuffer.copyFrom (c, 0, buffer, c, start, length);
            buffer.applyGain (c, start, length, preGain);
            auto* samples = buffer.getWritePointer (c, start);
            juce::FloatVectorOperations::clip (samples, samples, -1.0f, 1.0f, length);
            buffer.applyGain (c, start, length, scale);
            buffer.addFrom (c, start, driveDryBuffer, c, 0, length, 1.0f - d);
        }
    });
}

void PluginProcessor::processDelaySection (juce::AudioBuffer<float>& buffer)
{
    const bool on = isOn (delaySection);

    // Turning the section off resets the delay once and skips that block, so a restart begins with
    // no old echoes; while off, nothing runs.
    if (delaySectionWasOn && ! on)
    {
        // The echoes stop at once.
        delayEffect.reset();
        delaySectionWasOn = false;
        return;
    }

    delaySectionWasOn = on;
    if (! on)
        return;

    // The host tempo is read every block and stored for getTailLengthSeconds, which runs on other
    // threads.
    const auto tempo = delayTempoFromPlayHead (getPlayHead());
    delayTempo.store (tempo, std::memory_order_relaxed);
    delayEffect.setParameters (makeDelayEffectSettings (delayMix->get(), delayTime->getIndex(), delayFeedback->get(),
                                                        isOn (delayPingPong), delayFilter->get(), tempo));

    auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (
        0, static_cast<size_t> (juce::jmin (buffer.getNumChannels(), preparedChannels)));
    delayEffect.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void PluginProcessor::processReverbSection (juce::AudioBuffer<float>& buffer)
{
    const bool on = isOn (reverbSection);

    if (reverbSectionWasOn && ! on)
    {
        // All tails stop at once; the counters, low-passes and ducker carry on.
        shortReverb.reset();
        for (auto& slot : reverbSlots)
            slot.reset();
        reverbSectionWasOn = false;
        return;
    }

    reverbSectionWasOn = on;
    if (! on)
        return;

    // Channels beyond the work buffer's width are left dry.
    const int numChannels = juce::jmin (buffer.getNumChannels(), reverbWorkBuffer.getNumChannels());
    const int chunkSize = reverbWorkBuffer.getNumSamples();
    // Nothing runs while prepare has not sized the buffers.
    if (numChannels == 0 || chunkSize == 0)
        return;

    // Level of one reverb: its gain curve with a fixed per-reverb offset when enabled, and 0 when
    // disabled. A disabled reverb therefore gets silent input, and its tail runs out.
    const auto level = [] (const juce::AudioParameterBool* enable, const juce::AudioParameterFloat* knob, float offsetDb) {
        return isOn (enable) ? reverbGainCurve (knob->get(), offsetDb) : 0.0f;
    };
    const std::array<float, 4> gains { level (reverbEnableShort, reverbGainShort, 10.0f),
                                       level (reverbEnableSmall, reverbGainSmall, -10.0f),
                                       level (reverbEnableBig, reverbGainBig, -10.0f),
                                       level (reverbEnableLush, reverbGainLush, -5.0f) };

    auto whole = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, static_cast<size_t> (numChannels));
    // Pieces are at most one prepared block, the size of the work buffers.
    rilk::forEachPreparedSizePiece (buffer.getNumSamples(), chunkSize, [&] (int start, int length) {
        processReverbs (whole.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (length)), gains);
    });
}

void PluginProcessor::processReverbs (juce::dsp::AudioBlock<float> dry, const std::array<float, 4>& gains)
{
    const auto numChannels = dry.getNumChannels();
    const auto numSamples = dry.getNumSamples();
    // Views cut to this piece's channels and samples.
    auto work = juce::dsp::AudioBlock<float> (reverbWorkBuffer).getSubsetChannelBlock (0, numChannels).getSubBlock (0, numSamples);
    auto sum = juce::dsp::AudioBlock<float> (reverbSumBuffer).getSubsetChannelBlock (0, numChannels).getSubBlock (0, numSamples);

    // Each reverb gets the scaled input; the slots then run side by side.
    juce::dsp::AudioBlock<float> blocks[4];
    ReverbSlot* activeSlots[3];
    juce::dsp::AudioBlock<float> activeBlocks[3];
    size_t numActive = 0;
    for (size_t k = 0; k < gains.size(); ++k)
    {
        // The short reverb works in reverbWorkBuffer; slot k - 1 takes its own channel group of
        // reverbSlotBuffer.
        blocks[k] = k == 0 ? work
                           : juce::dsp::AudioBlock<float> (reverbSlotBuffer)
                                 .getSubsetChannelBlock ((k - 1) * numChannels, numChannels)
                                 .getSubBlock (0, numSamples);
        blocks[k].copyFrom (dry);
        blocks[k].multiplyBy (gains[k]);

        // Sound in the scaled input rearms this reverb's tail counter.
        if (reverbScanFindsSound (blocks[k]))
            reverbTailSamples[k] = 0;

        // A reverb runs until its output has been silent for the tail length; an
        // idle one keeps its scaled input, which the scan found silent.
        if (reverbTailSamples[k] < reverbTailLength)
        {
            if (k == 0)
                shortReverb.processSamples (work, work);
            else
            {
                activeSlots[numActive] = &reverbSlots[k - 1];
                activeBlocks[numActive++] = blocks[k];
            }
        }
    }
    // All active slots run in one grouped call after the loop; numActive can be 0.
    ReverbSlot::processGroup (activeSlots, activeBlocks, numActive);

    // Each block now holds that reverb's output, or its silent scaled input if it is idle, and all
    // four are summed.
    for (size_t k = 0; k < gains.size(); ++k)
    {
        auto& silentSamples = reverbTailSamples[k];
        if (silentSamples < reverbTailLength)
            silentSamples = countSilentTail (silentSamples, blocks[k].getChannelPointer (0), static_cast<int> (numSamples));

        if (k == 0)
            sum.copyFrom (blocks[k]);
        else
            sum.add (blocks[k]);
    }

    // When every reverb has been silent for the full tail length, the sum is not added, and the
    // dry block passes unchanged.
    if (std::all_of (std::begin (reverbTailSamples), std::end (reverbTailSamples),
                     [this] (int silentSamples) { return silentSamples >= reverbTailLength; }))
        return;

    // The same two low-passes in the same order as prepareToPlay, so their states carry over from
    // block to block.
    StereoIirFilter* const lowPasses[] = { &reverbLowPass2, &reverbLowPass1 };
    IirCascade::process (lowPasses, 2, sum);

    reverbDucker.setParameters (20.0f, 250.0f, 0.17782794f, 0.74989421f); // -15 dB key, -2.5 dB ducked
    // The ducker gets the dry block alongside the sum; the sum is then mixed into the dry block in
    // place.
    reverbDucker.process (sum, dry);

    dry.add (sum);
}

// Called when a block comes out non-finite: every listed stage is reset. The output meter is left
// alone and measures the cleared block.
void PluginProcessor::resetAfterNonFiniteOutput()
{
    // The compressors recover by themselves (see Compressor::process).
    resetSignalStages();

    // An overflowing input block leaves infinite squares in the input meter's window.
    if (! std::isfinite (inputLevel.rms.load()))
        inputLevel.reset();
}

void PluginProcessor::updateFilter (int kind)
{
    // Parameter changes can arrive before the first prepare, since the listeners are added in the
    // constructor. 44100 is used as the rate then, and prepareToPlay redesigns the filters at the
    // real rate.
    const double prepared = currentSampleRate.load (std::memory_order_relaxed);
    const double sampleRate = prepared > 0.0 ? prepared : 44100.0;

    // The gain ranges stay well above 0; the floor only keeps a zero from dividing.
    const auto gainFactor = [] (const juce::AudioParameterFloat* p) { return juce::jmax (p->get(), 1.0e-15f); };

    switch (kind)
    {
        case lowBandFilter:
            *eqLow.state = ArrayCoefficients::makeLowShelf (sampleRate, limitDesignFrequency (100.0f, sampleRate), 0.45f,
                                                            gainFactor (band1Gain));
            break;
        case midBandFilter:
            *eqMid.state = ArrayCoefficients::makePeakFilter (sampleRate, limitDesignFrequency (700.0f, sampleRate), 0.35f,
                                                              gainFactor (band2Gain));
            break;
        case highBandFilter:
            *eqHigh.state = ArrayCoefficients::makePeakFilter (sampleRate, limitDesignFrequency (3900.0f, sampleRate), 0.25f,
                                                               gainFactor (band3Gain));
            break;
        case telephoneFilters:
        {
            const float t = telephone->get();
            // At t = 0 the filters sit at a 20 kHz low-pass and a 20 Hz high-pass, and at t = 1
            // they narrow to 5870 and 825 Hz. At t = 0.5 they give 12935 and 422.5 Hz.
            // limitDesignFrequency then caps the low-pass at low rates.
            const float lowPassCutoff = 5870.0f + (20000.0f - 5870.0f) * juce::jlimit (0.0f, 1.0f, 1.0f - t);
            const float highPassCutoff = 20.0f + (825.0f - 20.0f) * juce::jlimit (0.0f, 1.0f, t);
            telephoneLowPass.setCoefficients (
                ArrayCoefficients::makeLowPass (sampleRate, limitDesignFrequency (lowPassCutoff, sampleRate), butterworthQ));
            telephoneHighPass.setCoefficients (
                ArrayCoefficients::makeHighPass (sampleRate, limitDesignFrequency (highPassCutoff, sampleRate), butterworthQ));
            break;
        }
        default:
            break;
    }
}

void PluginProcessor::updateDeEsser()
{
    const float amount = deesserThreshold->get();
    deEsser.setAmount (amount);

    // Reaching 0 clears the de-esser, so raising the knob again starts afresh.
    if (amount <= 0.0f)
        deEsser.reset();
}

double PluginProcessor::getTailLengthSeconds() const
{
    // Hosts ask on any thread: every value read here is a single atomic.
    const auto fed = [] (const juce::AudioParameterBool* enable, const juce::AudioParameterFloat* level) {
        return isOn (enable) && level->get() > 0.0f;
    };

    // The delay's settings as the section makes them from the same values.
    const auto delay = makeDelayEffectSettings (delayMix->get(), delayTime->getIndex(), delayFeedback->get(),
                                                isOn (delayPingPong), delayFilter->get(),
                                                delayTempo.load (std::memory_order_relaxed));
    // The tempo is the one processDelaySection last stored, so the delay time here matches the one
    // in use.
    TailSettings settings;
    settings.delayOn = isOn (delaySection);
    settings.pingPong = delay.pingPong;
    settings.delaySeconds = static_cast<double> (delay.delayMs) / 1000.0;
    settings.feedback = delay.feedback;
    settings.highPassHz = delay.highPassHz;
    settings.lowPassHz = delay.lowPassHz;
    settings.sampleRate = currentSampleRate.load (std::memory_order_relaxed);
    settings.reverbOn = isOn (reverbSection);
    settings.reverbsFed = { fed (reverbEnableShort, reverbGainShort), fed (reverbEnableSmall, reverbGainSmall),
                            fed (reverbEnableBig, reverbGainBig), fed (reverbEnableLush, reverbGainLush) };
    return TailLength::seconds (settings);
}
bool PluginProcessor::acceptsMidi() const { return true; }
bool PluginProcessor::producesMidi() const { return false; }
// The host's bypass control is the plug-in's own bypass parameter, handled near the top of
// processBlock.
juce::AudioProcessorParameter* PluginProcessor::getBypassParameter() const { return bypass; }

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    // The caller takes ownership of the returned editor.
    return new PluginEditor (*this);
}

bool PluginProcessor::hasEditor() const { return true; }
// A single unnamed program; presets go through the preset manager instead.
int PluginProcessor::getNumPrograms() { return 1; }
int PluginProcessor::getCurrentProgram() { return 0; }
void PluginProcessor::setCurrentProgram (int /*index*/) {}
const juce::String PluginProcessor::getProgramName (int /*index*/) { return {}; }
void PluginProcessor::changeProgramName (int /*index*/, const juce::String& /*newName*/) {}

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState takes the value tree state's lock and flushes the parameter values
    // first, so the snapshot is consistent even while automation runs.
    auto state = valueTreeState.copyState();

    // A parameter that the last applied preset did not list has no entry in the tree,
    // yet it keeps its value; without an entry a restore would return it to its
    // default. Every such parameter is written after the tree's own entries, with its
    // current value as the framework itself would store it.
    for (auto* parameter : getParameters())
    {
        // Only parameters with a string id can be stored as tree entries.
        const auto* withId = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
        if (withId == nullptr)
            continue;

        // Scans every child of the copied tree for an entry with this id, so the cost is
        // parameters × children.
        bool listed = false;
        for (const auto& child : state)
            listed = listed || (child.hasType (paramType) && child[idProperty].toString() == withId->paramID);

        if (! listed)
        {
            juce::ValueTree entry (paramType);
            entry.setProperty (idProperty, withId->paramID, nullptr);
            entry.setProperty (valueProperty, valueTreeState.getRawParameterValue (withId->paramID)->load(), nullptr);
            state.appendChild (entry, nullptr);
        }
    }

    // false makes the stream write destData from its start rather than append to it.
    juce::MemoryOutputStream stream (destData, false);
    state.writeToStream (stream);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Null or empty input leaves the current state as it is.
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // The framework's reader trusts the counts in the stream; check them first so a
    // corrupt state cannot make it allocate without bound. A state larger or wider
    // than Aurelo writes (see StateTreeLimits) is ignored alike: reading one would
    // cost time quadratic in its properties and stall the host.
    if (! isReadableValueTreeStream (data, static_cast<size_t> (sizeInBytes)))
        return;

    {
        // The enclosing block ends read and tree before the pool sweep below, so strings that only
        // they used are no longer referenced when garbageCollect runs.
        const auto read = juce::ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
        // Only the parameter entries of the read tree are kept; an invalid read gives an invalid
        // tree, which the test below rejects.
        auto tree = read.isValid() ? parameterEntriesOf (read) : juce::ValueTree();
        replaceTextTheFrameworkMisreads (tree);
        // A tree with any non-finite value is rejected whole, keeping the current state.
        if (tree.isValid() && holdsOnlyFiniteValues (tree))
        {
            // The parameters, the editor and the chain hear of every value the restore
            // sets; the host, which asked for them, does not.
            const HostListenerGate::ScopedRestore restoring (*this);
            valueTreeState.replaceState (tree);
        }
    }

    // The names only the tree as read used leave the framework's pool now rather than
    // at its next half-minute sweep, so a project's many states each search a pool of
    // the usual size.
    juce::StringPool::getGlobalPool().garbageCollect();
}

// Each host listener is wrapped in its own gate, which is registered with the base in its place.
// Adding the same listener twice has no effect, and null is ignored.
void PluginProcessor::addListener (juce::AudioProcessorListener* listener)
{
    if (listener == nullptr)
        return;

    // Guards the gate list against a removal or the destructor running on another thread.
    const juce::ScopedLock lock (listenerGatesLock);
    for (const auto& gate : listenerGates)
        if (&gate->target() == listener)
            return;

    listenerGates.push_back (std::make_unique<HostListenerGate> (*listener));
    juce::AudioProcessor::addListener (listenerGates.back().get());
}

void PluginProcessor::removeListener (juce::AudioProcessorListener* listener)
{
    // Finds the gate that wraps this listener, unregisters it from the base and deletes it; an
    // unknown listener is ignored.
    const juce::ScopedLock lock (listenerGatesLock);
    for (auto gate = listenerGates.begin(); gate != listenerGates.end(); ++gate)
    {
        if (&(*gate)->target() == listener)
        {
            // The gate is unregistered before it is erased, so the base holds no pointer to a
            // destroyed gate.
            juce::AudioProcessor::removeListener (gate->get());
            listenerGates.erase (gate);
            return;
        }
    }
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    // Accepts mono to mono, mono to stereo and stereo to stereo; stereo in with mono out is
    // refused.
    return (in == mono && out == mono) || (in == mono && out == stereo) || (in == stereo && out == stereo);
}

void PluginProcessor::parameterChanged (const juce::String& parameterId, float /*newValue*/)
{
    // The audio thread holds this lock for a whole block, so a retune waits for the
    // block in progress to end.
    const juce::ScopedLock callbackLock (getCallbackLock());

    namespace id = ParameterIds;
    // Each branch matches one of the five ids listened to in the constructor; other ids are
    // ignored.
    if (parameterId == id::band1Gain)
        updateFilter (lowBandFilter);
    else if (parameterId == id::band2Gain)
        updateFilter (midBandFilter);
    else if (parameterId == id::band3Gain)
        updateFilter (highBandFilter);
    else if (parameterId == id::telephone)
        updateFilter (telephoneFilters);
    else if (parameterId == id::deesserThreshold)
        updateDeEsser();
}
} // namespace brumo

// The framework's entry point for a new plug-in instance; the caller takes ownership.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new brumo::PluginProcessor();
}
