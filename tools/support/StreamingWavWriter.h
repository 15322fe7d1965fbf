#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

struct sf_private_tag;

namespace aurelo
{
// Writes a WAV file block by block through libsndfile, so a tool's memory does not
// grow with the length of what it writes. The file starts as RF64 and is turned
// into a plain WAV when it is complete and smaller than 4 GiB; a longer one stays
// RF64, which holds what a WAV's 32-bit sizes cannot. Integer samples are scaled
// and rounded as the framework's WAV writer does them, so both give the same bytes.
class StreamingWavWriter
{
public:
    // On `descriptor`, an empty regular file open for reading and writing that stays
    // the caller's. bitsPerSample 16 or 24 gives integer PCM, 32 gives 32-bit float.
    static std::unique_ptr<StreamingWavWriter> create (int descriptor, double sampleRate, int numChannels,
                                                      int bitsPerSample, juce::String& failure);
    ~StreamingWavWriter();

    StreamingWavWriter (const StreamingWavWriter&) = delete;
    StreamingWavWriter& operator= (const StreamingWavWriter&) = delete;

    // The channels' first `frames` samples; the reason when they could not be written.
    juce::Result write (const float* const* channels, int frames);

    // Completes the header; nothing can be written after.
    juce::Result finish();

    struct Target
    {
        int descriptor = -1;
        juce::int64 position = 0, length = 0;
        int error = 0;  // errno of the first write that failed
    };

private:
    StreamingWavWriter() = default;
    juce::Result failure (const char* what) const;

    Target target;
    sf_private_tag* file = nullptr;
    int numChannels = 0, bitsPerSample = 0;
    std::vector<float> floats;
    std::vector<int> ints;
};
} // namespace aurelo
