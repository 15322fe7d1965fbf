/*
 * Splits one impulse response into a head and an optional tail per output channel and sums their
 * convolutions. The head engine uses the host's maximum block size as its partition, and the tail
 * engine uses headSize. A tail engine exists only when the response is longer than headSize.
 * processSamples walks the block in chunks that fit the shared one-channel tail buffer, runs tail
 * then head for each channel, and adds the tail result into the output. reset clears the state of
 * all engines.
 */
#include "dsp/MultichannelEngine.h"

namespace rilk
{
// The tail buffer gets at least one sample, so chunkSize in processSamples is never zero and the
// chunk loop always advances; a response with no channels counts as length 0.
MultichannelEngine::MultichannelEngine (const juce::AudioBuffer<float>& response, int maximumBlockSize, int headSize)
    : tailBuffer (1, juce::jmax (maximumBlockSize, 1)),
      responseLength (response.getNumChannels() > 0 ? response.getNumSamples() : 0),
      blockSize (maximumBlockSize)
{
    jassert (juce::isPowerOfTwo (headSize));

    // E.g. 3000 samples with headSize 1024: the head takes samples 0..1023 and the tail the
    // remaining 1976; a 500-sample response gives a 500-sample head and no tail.
    const int headLength = juce::jmin (responseLength, headSize);
    for (int c = 0; c < 2; ++c)
    {
        // Channel 1 of a mono response reuses channel 0's samples; an empty response builds the
        // head on nullptr with length 0.
        const float* samples = responseLength > 0 ? response.getReadPointer (juce::jmin (c, response.getNumChannels() - 1)) : nullptr;
        const auto index = static_cast<size_t> (c);
        headEngines[index] = std::make_unique<ConvolutionEngine> (samples, static_cast<size_t> (headLength), static_cast<size_t> (maximumBlockSize));
        // Tail engines stay null when the head covers the whole response, which hasTail and
        // processSamples test for.
        if (headLength < responseLength)
            tailEngines[index] = std::make_unique<ConvolutionEngine> (samples + headLength,
                                                                      static_cast<size_t> (responseLength - headLength),
                                                                      static_cast<size_t> (headSize));
    }
}

void MultichannelEngine::reset()
{
    for (auto& engine : headEngines)
        engine->reset();
    for (auto& engine : tailEngines)
        if (engine != nullptr)
            engine->reset();
}

void MultichannelEngine::processSamples (const juce::dsp::AudioBlock<const float>& input, const juce::dsp::AudioBlock<float>& output)
{
    // Input channels beyond the second are ignored.
    const auto channels = juce::jmin<size_t> (2, input.getNumChannels(), output.getNumChannels());
    const auto numSamples = juce::jmin (input.getNumSamples(), output.getNumSamples());

    // The tail buffer holds one maximum block; larger calls are taken in pieces of that.
    const auto chunkSize = static_cast<size_t> (tailBuffer.getNumSamples());
    auto* tail = tailBuffer.getWritePointer (0);

    for (size_t start = 0; start < numSamples; start += chunkSize)
    {
        const auto count = juce::jmin (chunkSize, numSamples - start);
        for (size_t ch = 0; ch < channels; ++ch)
        {
            const auto* in = input.getChannelPointer (ch) + start;
            auto* out = output.getChannelPointer (ch) + start;

            // The tail reads its input before the head overwrites it, so in place is exact.
            if (tailEngines[ch] != nullptr)
                tailEngines[ch]->processSamplesWithAddedLatency (in, tail, count);
            headEngines[ch]->processSamples (in, out, count);
            if (tailEngines[ch] != nullptr)
                juce::FloatVectorOperations::add (out, tail, static_cast<int> (count));
        }
    }

    // Copies only when at least one channel was processed.
    if (channels > 0)
        for (size_t ch = channels; ch < output.getNumChannels(); ++ch)
            juce::FloatVectorOperations::copy (output.getChannelPointer (ch), output.getChannelPointer (0), static_cast<int> (numSamples));
}
} // namespace rilk
