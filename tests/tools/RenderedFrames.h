#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace aurelo::test
{
// The frames of a rendered file, or -1 when it is not a readable WAV.
inline juce::int64 framesIn (const juce::File& file)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return -1;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    return reader != nullptr ? reader->lengthInSamples : -1;
}
} // namespace aurelo::test
