#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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

    void parameterChanged (const juce::String& parameterId, float newValue) override;

    // Editor scale; lives as long as the processor and is not part of the host state.
    float uiScale = 1.0f;

    juce::AudioProcessorValueTreeState valueTreeState;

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

private:
    static bool isOn (const juce::AudioParameterBool* parameter);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
} // namespace brumo
