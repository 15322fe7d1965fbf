/*
 * Reads an impulse response from a stream and prepares it for convolution. readResponse decodes
 * and validates the data. limitChannels caps it at two channels, or substitutes a unit impulse.
 * resampleResponse converts it to a target rate, and normaliseResponse scales its level in place.
 * None of the functions keeps state.
 */
#include "dsp/SampledResponse.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace rilk
{
namespace
{
// Equal when the difference is below the smallest normal double or within one epsilon of the
// larger magnitude, e.g. 44100 against 44100 + 1e-12; non-finite values match only exactly, so NaN
// never equals anything.
bool ratesAreEqual (double a, double b)
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;

    const double difference = std::abs (a - b);
    return difference <= std::numeric_limits<double>::min()
           || difference <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<double>::epsilon();
}

// Rejects zero, negative, NaN and infinite rates.
bool isUsableRate (double rate) { return std::isfinite (rate) && rate > 0.0; }
} // namespace

SampledResponse readResponse (std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr)
        return {};

    // A header may claim far more audio than the data holds (the reader pads the
    // missing part with silence); no uncompressed frame is smaller than a byte, so
    // the stream's size bounds what is worth reading.
    const juce::int64 streamBytes = stream->getTotalLength();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The stream is moved into the reader here, which is why its total length had to be taken
    // beforehand.
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr || ! isUsableRate (reader->sampleRate))
        return {};

    juce::int64 length = reader->lengthInSamples;
    // A negative total length means the size is unknown, so the header's length stands.
    if (streamBytes >= 0)
        length = std::min (length, streamBytes);
    // E.g. a header claiming ten million samples in a 2000-byte stream reads 2000; lengths beyond
    // int cannot size an AudioBuffer.
    if (length <= 0 || length > std::numeric_limits<int>::max())
        return {};

    // A reader reporting no channels still gets one; more than two are cut to two.
    const int numChannels = juce::jlimit (1, 2, static_cast<int> (reader->numChannels));
    SampledResponse response;
    response.buffer.setSize (numChannels, static_cast<int> (length));
    response.sampleRate = reader->sampleRate;
    reader->read (&response.buffer, 0, static_cast<int> (length), 0, true, true);

    // Floating-point data may hold NaN or infinity, which would poison every block
    // convolved with it: such a response counts as unreadable.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const float* samples = response.buffer.getReadPointer (channel);
        // One NaN or infinity anywhere rejects the whole response, leaving rate 0.
        if (! std::all_of (samples, samples + length, [] (float x) { return std::isfinite (x); }))
            return {};
    }
    return response;
}

juce::AudioBuffer<float> limitChannels (const SampledResponse& response)
{
    const auto& source = response.buffer;
    const int numChannels = std::min (source.getNumChannels(), 2);
    const int numSamples = source.getNumSamples();

    // Convolving with a one-sample unit impulse passes audio through unchanged.
    if (numChannels <= 0 || numSamples <= 0)
    {
        juce::AudioBuffer<float> unitImpulse (1, 1);
        unitImpulse.setSample (0, 0, 1.0f);
        return unitImpulse;
    }

    juce::AudioBuffer<float> result (numChannels, numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
        result.copyFrom (channel, 0, source, channel, 0, numSamples);
    return result;
}

juce::AudioBuffer<float> resampleResponse (const juce::AudioBuffer<float>& buffer, double sourceRate, double targetRate)
{
    if (ratesAreEqual (sourceRate, targetRate) || ! isUsableRate (sourceRate) || ! isUsableRate (targetRate)
        || buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
        return buffer;

    // E.g. 1000 samples at 96000 to 48000: ratio 2, exactSize 500; the result never drops below
    // one sample.
    const double ratio = sourceRate / targetRate;
    const double exactSize = std::max (1.0, buffer.getNumSamples() / ratio);
    if (exactSize >= static_cast<double> (std::numeric_limits<int>::max()))
        return buffer;
    const int finalSize = juce::roundToInt (exactSize);

    // The local copy gives MemoryAudioSource a mutable buffer to read without copying again and
    // without looping.
    auto source = buffer;
    juce::MemoryAudioSource memorySource (source, false, false);
    juce::ResamplingAudioSource resampler (&memorySource, false, buffer.getNumChannels());
    resampler.setResamplingRatio (ratio);
    // Using finalSize as the block size lets one getNextAudioBlock call fill the whole result.
    resampler.prepareToPlay (finalSize, sourceRate);

    juce::AudioBuffer<float> result (buffer.getNumChannels(), finalSize);
    resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&result, 0, finalSize));
    return result;
}

void normaliseResponse (juce::AudioBuffer<float>& buffer)
{
    // Each channel's energy is its sum of squares; the loudest sets one gain for all channels,
    // keeping their balance.
    float loudestEnergy = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const float* samples = buffer.getReadPointer (channel);
        float energy = 0.0f;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            energy += samples[i] * samples[i];
        loudestEnergy = std::max (loudestEnergy, energy);
    }

    // Brings the loudest channel to energy 0.125 squared, i.e. 1/64: energy 4 gives gain 0.0625
    // and 4 × 0.0625² = 1/64.
    const float gain = loudestEnergy < 1.0e-8f ? 1.0f : 0.125f / std::sqrt (loudestEnergy);
    buffer.applyGain (gain);
}
} // namespace rilk
