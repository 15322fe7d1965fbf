#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace aurelo::test
{
// Uniform noise between -peak and +peak from the framework's generator, channel after
// channel: a seed always gives the same samples, so a test's input never changes.
juce::AudioBuffer<float> seededNoise (int numChannels, int numSamples, juce::int64 seed, float peak);

// One channel of the same noise, as plain samples.
std::vector<float> seededNoiseSamples (int numSamples, juce::int64 seed, float peak);

// Uniform noise between -peak and +peak from the standard library's Mersenne Twister:
// other values than the framework's generator gives for the same seed.
std::vector<float> mersenneNoiseSamples (size_t numSamples, unsigned seed, float peak);
} // namespace aurelo::test
