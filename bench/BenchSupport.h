#pragma once

#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace aurelo::bench
{
// Uniform noise at a quarter of full scale, the same every run.
juce::AudioBuffer<float> makeNoise (int channels, int blockSize);

// Sets a parameter by its plain (unnormalised) value.
void setPlain (brumo::PluginProcessor& processor, const juce::String& parameterId, float plainValue);

// Every section on, with the delay feeding back and reverbs at a usable level;
// `onlyReverb` (0 Short, 1 Small, 2 Big, 3 Lush) leaves one reverb enabled, -1 all four.
void configureEverythingOn (brumo::PluginProcessor& processor, int onlyReverb);

// Reports how many seconds of audio one core processes per second.
void reportRealtimeFactor (benchmark::State& state, int blockSize, double sampleRate);

// Prepares the processor, then times processBlock on a fresh copy of stereo noise for
// every block, so no stage settles into silence.
void runProcessBlock (benchmark::State& state, brumo::PluginProcessor& processor, double sampleRate, int blockSize);
} // namespace aurelo::bench
