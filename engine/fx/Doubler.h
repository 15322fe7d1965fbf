#pragma once

#include "engine/fx/CrossoverFilter.h"
#include "engine/fx/DoublerLine.h"

#include <juce_dsp/juce_dsp.h>

namespace brumo
{
// Stereo doubler: the part of the signal above the crossover is delayed by 2 to 2.5 ms
// and added to the left channel and subtracted from the right, scaled by the intensity
// (ramped over 50 ms). The part below the crossover passes untouched.
// Plain version, compared bit for bit in the tests: tests/engine/fx/reference/DoublerReference.h
class Doubler
{
public:
    Doubler();

    void prepare (double sampleRate, int maximumBlockSize);
    void reset();

    void setIntensity (float newIntensity) noexcept { intensity = newIntensity; }
    float getIntensity() const noexcept { return intensity; }
    void setCrossoverFrequency (float frequencyHz) { crossover.setCutoffFrequency (frequencyHz); }

    // In place; does nothing unless the block has exactly two channels.
    void process (juce::dsp::AudioBlock<float>& block) noexcept;

private:
    void processPiece (juce::dsp::AudioBlock<float> block) noexcept;

    double sampleRate = 44100.0;
    int maximumBlockSize = 0;
    float intensity = 0.0f;

    CrossoverFilter crossover;
    juce::AudioBuffer<float> lowBand, dryHighBand;
    juce::dsp::DryWetMixer<float> mixer;
    DoublerLine line { 9600 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Doubler)
};
} // namespace brumo
