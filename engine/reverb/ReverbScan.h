#pragma once

#include <juce_dsp/juce_dsp.h>

namespace brumo
{
// Magnitude at or below which a reverb's input or output counts as silent (-110 dBFS).
constexpr float reverbSilenceThreshold = 3.1622776e-6f;

// Sparse test for sound in a reverb's input: in every channel every 16th sample,
// then every sample from the first examined index at or above length - 16 to the
// end (a block shorter than 16 is examined in full). Stops at the first sample
// above the threshold.
bool reverbScanFindsSound (const juce::dsp::AudioBlock<const float>& block) noexcept;

// Counts a reverb's output: the number of consecutive silent samples of `samples`
// carried on from `silentSoFar`.
int countSilentTail (int silentSoFar, const float* samples, int numSamples) noexcept;
} // namespace brumo
