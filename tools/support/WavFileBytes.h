#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace aurelo
{
// A whole WAV file made in memory, so that a tool writes its output in one safe step
// (see SafeFileWriter) only once everything is made.
class WavFileBytes
{
public:
    // bitsPerSample 16 or 24 gives integer PCM, 32 gives 32-bit float.
    static juce::Result make (const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample,
                              juce::MemoryBlock& bytes);
};
} // namespace aurelo
