/*
 * Builds a whole WAV file in a MemoryBlock with the framework's WAV writer; bytes is emptied
 * first, and it holds a complete file only when the result is ok.
 */
#include "tools/support/WavFileBytes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace aurelo
{
juce::Result WavFileBytes::make (const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample,
                                 juce::MemoryBlock& bytes)
{
    bytes.reset();
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), bitsPerSample, {}, 0));
    // The stream is still owned here, so it is freed on this return.
    if (writer == nullptr)
        return juce::Result::fail ("cannot make a WAV file at " + juce::String (sampleRate) + " Hz");
    stream.release();  // now owned by the writer

    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        return juce::Result::fail ("cannot make the WAV data");
    writer.reset();  // completes the header
    return juce::Result::ok();
}
} // namespace aurelo
