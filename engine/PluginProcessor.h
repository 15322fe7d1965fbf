#pragma once

#include "dsp/Convolution.h"
#include "engine/eq/AdaptiveAirEq.h"
#include "engine/fx/AdaptiveOneKnobDeEsser.h"
#include "engine/fx/Chorus.h"
#include "engine/dynamics/Compressor.h"
#include "engine/delay/DelayEffect.h"
#include "engine/fx/Doubler.h"
#include "engine/dynamics/Ducker.h"
#include "engine/dynamics/LevelMeasurement.h"
#include "engine/reverb/ReverbSlot.h"
#include "engine/fx/TelephoneFilterBank.h"
#include "engine/filters/StereoIirFilter.h"
#include "engine/HostListenerGate.h"
#include "presets/PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <vector>

namespace brumo
{
class PluginProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Listeners (the hosts' plug-in layers) are registered through a HostListenerGate
    // each, so a state restore does not tell them of the values it sets.
    void addListener (juce::AudioProcessorListener* listener) override;
    void removeListener (juce::AudioProcessorListener* listener) override;

    void parameterChanged (const juce::String& parameterId, float newValue) override;

    // The rates the chain runs at: from 8 kHz, the lowest rate hosts run sessions
    // at, to 384 kHz, the highest. Preparing allocates delay lines and tails per
    // second of audio, so an absurd rate from a host or a file header (gigahertz)
    // would allocate until memory runs out. prepareToPlay cannot fail, so outside
    // this range (or at a non-finite rate) the processor suspends itself, the
    // framework's way of saying it will not process, and prepares nothing: the
    // format layers then output silence (the CLAP layer refuses to activate), and
    // processBlock clears the block for callers that do not check.
    static constexpr double lowestSampleRate = 8000.0;
    static constexpr double highestSampleRate = 384000.0;

    // Filter groups that updateFilter redesigns from their parameters.
    enum FilterKind
    {
        lowBandFilter = 1,
        midBandFilter = 2,
        highBandFilter = 3,
        telephoneFilters = 4
    };

    // Recomputes one filter group's coefficients at the current rate (44.1 kHz
    // before the first prepare); other kinds do nothing.
    void updateFilter (int kind);

    // The effects section as the chain runs it after the "Comp" boost (audio thread):
    // de-esser, drive, telephone band-pass and chorus, each while its knob is up.
    void processFxSection (juce::AudioBuffer<float>& buffer);
    void processDrive (juce::AudioBuffer<float>& buffer);

    // One filter per channel sharing one coefficient set.
    using IirFilter = StereoIirFilter;

    // Editor scale; lives as long as the processor and is not part of the host state.
    float uiScale = 1.0f;

    juce::AudioProcessorValueTreeState valueTreeState;
    PresetManager presetManager;

    // Typed views of the parameters, valid for the processor's lifetime.
    juce::AudioParameterFloat* inputGain = nullptr;
    juce::AudioParameterFloat* outputGain = nullptr;
    juce::AudioParameterFloat* main = nullptr;
    juce::AudioParameterBool* eqSection = nullptr;
    juce::AudioParameterFloat* band1Gain = nullptr;
    juce::AudioParameterFloat* band2Gain = nullptr;
    juce::AudioParameterFloat* band3Gain = nullptr;
    juce::AudioParameterBool* fxSection = nullptr;
    juce::AudioParameterFloat* deesserThreshold = nullptr;
    juce::AudioParameterFloat* drive = nullptr;
    juce::AudioParameterFloat* telephone = nullptr;
    juce::AudioParameterFloat* chorus = nullptr;
    juce::AudioParameterBool* delaySection = nullptr;
    juce::AudioParameterFloat* delayMix = nullptr;
    juce::AudioParameterChoice* delayTime = nullptr;
    juce::AudioParameterFloat* delayFeedback = nullptr;
    juce::AudioParameterBool* delayPingPong = nullptr;
    juce::AudioParameterFloat* delayFilter = nullptr;
    juce::AudioParameterBool* reverbSection = nullptr;
    juce::AudioParameterBool* reverbEnableShort = nullptr;
    juce::AudioParameterBool* reverbEnableSmall = nullptr;
    juce::AudioParameterBool* reverbEnableBig = nullptr;
    juce::AudioParameterBool* reverbEnableLush = nullptr;
    juce::AudioParameterFloat* reverbGainShort = nullptr;
    juce::AudioParameterFloat* reverbGainSmall = nullptr;
    juce::AudioParameterFloat* reverbGainBig = nullptr;
    juce::AudioParameterFloat* reverbGainLush = nullptr;
    juce::AudioParameterFloat* airEqIntensity = nullptr;
    juce::AudioParameterFloat* doublerIntensity = nullptr;
    juce::AudioParameterBool* bypass = nullptr;

    juce::AudioBuffer<float> driveDryBuffer;
    juce::AudioBuffer<float> chorusBufferLeft, chorusBufferRight;

    IirFilter highPass90;
    LevelMeasurement inputLevel, outputLevel;
    Compressor compressor1, compressor2;
    IirFilter eqLow, eqMid, eqHigh, peak527Hz, peak10kHz;
    AdaptiveOneKnobDeEsser deEsser;
    Compressor limiter;
    Chorus chorusLeft, chorusRight;
    DelayEffect delayEffect;
    Ducker reverbDucker;
    // The "Short" reverb; its loader thread starts with it.
    rilk::Convolution shortReverb { 1024, std::make_unique<rilk::ConvolutionMessageQueue>() };
    std::array<ReverbSlot, 3> reverbSlots; // Small, Big, Lush

    // Tail lengths and counters in samples; prepareToPlay sets each counter to its
    // limit, so every tail starts expired.
    int reverbTailSamples[4] = { 0, 0, 0, 0 };
    int reverbTailLength = 0;
    int doublerTailSamples = 0;
    int chorusTailSamples = 0;
    int doublerTailLength = 0;
    int chorusTailLength = 0;

    // Section switches as the previous block saw them; a section resets its effects
    // once when it is switched off (also in a new instance's first block).
    bool delaySectionWasOn = true;
    bool reverbSectionWasOn = true;

    // The tempo the delay section last played at, for the tail length asked on
    // other threads (the play head may only be asked during a block).
    std::atomic<double> delayTempo { 120.0 };

    Doubler doubler;

    // One reverb's input and then its output, and the sum of the reverbs.
    juce::AudioBuffer<float> reverbSumBuffer, reverbWorkBuffer;
    juce::AudioBuffer<float> reverbSlotBuffer; // the slots' inputs and outputs, channels side by side
    IirFilter reverbLowPass1, reverbLowPass2;

    IirFilter highPass100;
    AdaptiveAirEq airEq;
    TelephoneFilterBank telephoneLowPass, telephoneHighPass;

private:
    static bool isOn (const juce::AudioParameterBool* parameter);
    static float normalisedPosition (const juce::AudioParameterFloat& parameter);

    // Chain stages run by processBlock in this order between the fixed stages.
    void processDoubler (juce::AudioBuffer<float>& buffer);
    // `leaders`, the air stage, then `followers`, sharing its passes where possible; true
    // when the followers ran.
    bool processAirEq (juce::AudioBuffer<float>& buffer, StereoIirFilter* const* leaders, int numLeaders,
                       StereoIirFilter* const* followers, int numFollowers);
    void processDelaySection (juce::AudioBuffer<float>& buffer);
    void processReverbSection (juce::AudioBuffer<float>& buffer);
    void processReverbs (juce::dsp::AudioBlock<float> dry, const std::array<float, 4>& gains);

    // Follows the de-ess knob; called under the callback lock.
    void updateDeEsser();

    // Calls visit on every stage that holds signal history, in chain order: one list
    // for prepareToPlay, releaseResources and the recovery from a non-finite block, so
    // none of them can miss a stage. The meters, the compressors and the reverb ducker
    // are not in it: release and the recovery treat them differently.
    template <typename Visit>
    void forEachSignalStage (Visit&& visit);
    void resetSignalStages();

    // Clears every running state the chain keeps after a block came out non-finite.
    void resetAfterNonFiniteOutput();

    // The rate and channel count of the last prepareToPlay (the main output bus's
    // channels). The rate is also read by filter updates and the tail length on other
    // threads.
    std::atomic<double> currentSampleRate { 0.0 };
    int preparedChannels = 0;

    // "Comp" make-up: 0 dB at 0, +5 dB at the centre, +10 dB at 1.
    const juce::NormalisableRange<float> makeUpCurve;

    std::vector<std::unique_ptr<HostListenerGate>> listenerGates;
    juce::CriticalSection listenerGatesLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
} // namespace brumo
