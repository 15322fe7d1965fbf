#include "engine/PluginProcessor.h"

#include "engine/ParameterIds.h"
#include "engine/ParameterLayout.h"
#include "engine/StateValues.h"
#include "engine/ValueTreeStream.h"

namespace brumo
{
namespace
{
template <typename ParameterType>
ParameterType* lookUp (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    return dynamic_cast<ParameterType*> (state.getParameter (id));
}
} // namespace

PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, "AureloValueTree", createParameterLayout())
{
    namespace id = ParameterIds;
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

    for (const auto* id : { &id::band1Gain, &id::band2Gain, &id::band3Gain, &id::deesserThreshold, &id::telephone })
        valueTreeState.addParameterListener (*id, this);
}

PluginProcessor::~PluginProcessor()
{
    namespace id = ParameterIds;
    for (const auto* id : { &id::band1Gain, &id::band2Gain, &id::band3Gain, &id::deesserThreshold, &id::telephone })
        valueTreeState.removeParameterListener (*id, this);
}

const juce::String PluginProcessor::getName() const { return "Aurelo"; }

void PluginProcessor::prepareToPlay (double /*sampleRate*/, int /*maximumBlockSize*/) {}

void PluginProcessor::releaseResources() {}

bool PluginProcessor::isOn (const juce::AudioParameterBool* parameter)
{
    return parameter->get();
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& /*midi*/)
{
    // Retunes on parameter changes hold the same (recursive) lock, so they never
    // land inside a block, whether or not the host binding already holds it.
    const juce::ScopedLock callbackLock (getCallbackLock());
    const juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();

    if (getTotalNumInputChannels() == 1 && getTotalNumOutputChannels() == 2 && buffer.getNumChannels() >= 2
        && ! buffer.hasBeenCleared())
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);

    if (isOn (bypass))
        return;
}

double PluginProcessor::getTailLengthSeconds() const { return 3.0; }
bool PluginProcessor::acceptsMidi() const { return true; }
bool PluginProcessor::producesMidi() const { return false; }
juce::AudioProcessorParameter* PluginProcessor::getBypassParameter() const { return bypass; }

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool PluginProcessor::hasEditor() const { return true; }
int PluginProcessor::getNumPrograms() { return 1; }
int PluginProcessor::getCurrentProgram() { return 0; }
void PluginProcessor::setCurrentProgram (int /*index*/) {}
const juce::String PluginProcessor::getProgramName (int /*index*/) { return {}; }
void PluginProcessor::changeProgramName (int /*index*/, const juce::String& /*newName*/) {}

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState takes the value tree state's lock and flushes the parameter values
    // first, so the snapshot is consistent even while automation runs.
    const auto state = valueTreeState.copyState();
    juce::MemoryOutputStream stream (destData, false);
    state.writeToStream (stream);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // The framework's reader trusts the counts in the stream; check them first so a
    // corrupt state cannot make it allocate without bound.
    if (! isReadableValueTreeStream (data, static_cast<size_t> (sizeInBytes)))
        return;

    auto tree = juce::ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
    if (tree.isValid() && holdsOnlyFiniteValues (tree))
        valueTreeState.replaceState (tree);
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    return (in == mono && out == mono) || (in == mono && out == stereo) || (in == stereo && out == stereo);
}

void PluginProcessor::parameterChanged (const juce::String& /*parameterId*/, float /*newValue*/)
{
    const juce::ScopedLock callbackLock (getCallbackLock());
}
} // namespace brumo

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new brumo::PluginProcessor();
}
