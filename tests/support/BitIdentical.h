#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace aurelo::test
{
// Bit-for-bit comparisons of audio, for fast code checked against a straightforward
// version: +0 and -0 differ, and a NaN matches only a NaN with the same payload. On a
// difference the result names the first differing sample, its channel, and both
// values with their bits, so a failure says where the two went apart.

// `numSamples` samples of one channel; `channel` only labels the report.
::testing::AssertionResult bitIdentical (const float* actual, const float* expected, int numSamples, int channel = 0);

// Whole signals of one channel; a different length is a difference too.
::testing::AssertionResult bitIdentical (const std::vector<float>& actual, const std::vector<float>& expected);

// Every channel and sample; a different shape is a difference too.
::testing::AssertionResult bitIdentical (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected);

// The first `numChannels` channels, `numSamples` samples of each (both buffers must
// hold at least that much).
::testing::AssertionResult bitIdentical (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected,
                                         int numChannels, int numSamples);

// A value's bits, copied out here rather than through the code under test.
std::uint32_t bitsOf (float value) noexcept;
std::uint64_t bitsOf (double value) noexcept;

// Single values, with both values and their bits in the report.
::testing::AssertionResult bitIdentical (float actual, float expected);
::testing::AssertionResult bitIdentical (double actual, double expected);
} // namespace aurelo::test
