#pragma once

#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace aurelo::bench
{
// Uniform noise at a quarter of full scale, the same every run.
juce::AudioBuffer<float> makeNoise (int channels, int blockSize);

// Sets a parameter by its plain (unnormalised) value.
void setPlain (brumo::PluginProcessor& processor, const juce::String& parameterId, float plainValue);

// Reports how many seconds of audio one core processes per second.
void reportRealtimeFactor (benchmark::State& state, int blockSize, double sampleRate);

// Prepares the processor, then times processBlock on a fresh copy of stereo noise for
// every block, so no stage settles into silence.
void runProcessBlock (benchmark::State& state, brumo::PluginProcessor& processor, double sampleRate, int blockSize);
} // namespace aurelo::bench
