#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>

namespace rilk
{
// An impulse response as read: its samples and the rate it was recorded at
// (0 when nothing could be read).
struct SampledResponse
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
};

// Decodes a response with the framework's basic audio formats: at most two channels,
// the reader's full length. Data that no format accepts gives no channels, no
// samples and rate 0.
SampledResponse readResponse (std::unique_ptr<juce::InputStream> stream);

// The response's first two channels at most; a one-sample unit impulse when it has
// no channels or no samples.
juce::AudioBuffer<float> limitChannels (const SampledResponse& response);

// The response resampled from sourceRate to targetRate (an unchanged copy when the
// rates are equal, or when either is not a usable rate).
juce::AudioBuffer<float> resampleResponse (const juce::AudioBuffer<float>& buffer, double sourceRate, double targetRate);

// Scales every channel so the loudest one has an energy of 1/64; a silent (or
// nearly silent) response is left as it is.
void normaliseResponse (juce::AudioBuffer<float>& buffer);
} // namespace rilk
