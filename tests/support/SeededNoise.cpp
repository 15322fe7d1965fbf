/*
 * Makes repeatable uniform test noise. Both framework-generator functions draw through one sample
 * mapping, so a buffer's first channel equals seededNoiseSamples for the same seed and length. The
 * Mersenne variant uses the standard distribution instead.
 */
#include "tests/support/SeededNoise.h"

#include <random>

namespace aurelo::test
{
namespace
{
// Twice the peak is exact in binary, so peak 0.5 gives nextFloat() - 0.5 to the bit.
float nextSample (juce::Random& random, float peak)
{
    // nextFloat lies in [0, 1), so a peak of 0.5 maps it to [-0.5, 0.5).
    return random.nextFloat() * (2.0f * peak) - peak;
}
} // namespace

juce::AudioBuffer<float> seededNoise (int numChannels, int numSamples, juce::int64 seed, float peak)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    // One generator runs through all channels, so each channel continues the sequence rather than
    // repeating it.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, nextSample (random, peak));
    return buffer;
}

std::vector<float> seededNoiseSamples (int numSamples, juce::int64 seed, float peak)
{
    juce::Random random (seed);
    std::vector<float> samples (static_cast<size_t> (numSamples));
    for (auto& s : samples)
        s = nextSample (random, peak);
    return samples;
}

std::vector<float> mersenneNoiseSamples (size_t numSamples, unsigned seed, float peak)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-peak, peak);
    std::vector<float> samples (numSamples);
    for (auto& s : samples)
        s = uniform (random);
    return samples;
}
} // namespace aurelo::test
