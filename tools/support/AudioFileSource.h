#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <vector>

struct sf_private_tag;

namespace aurelo
{
// Reads the sample frames of a WAV (RIFF or RF64) or AIFF (AIFF or AIFC) file block by
// block through libsndfile, from a regular file's descriptor or from bytes in memory.
// Only what the render tool takes opens: mono or stereo, 8, 16, 24 or 32-bit integer
// or 32-bit float samples. The file's size when it is opened bounds every read, so a
// header's claims never size a buffer or make a read run on; integer samples come
// out scaled by 2^-(bits - 1), as the framework's readers scale them.
class AudioFileSource
{
public:
    // The descriptor stays the caller's and must stay open while the source lives.
    static std::unique_ptr<AudioFileSource> open (int descriptor, juce::String& failure);
    // The bytes must outlive the source.
    static std::unique_ptr<AudioFileSource> open (const void* data, std::size_t size, juce::String& failure);
    ~AudioFileSource();

    // The files that open, in words for messages and usage texts.
    static const char* describeFormats() noexcept
    {
        return "WAV or AIFF files with 8, 16, 24 or 32-bit integer or 32-bit float samples";
    }

    AudioFileSource (const AudioFileSource&) = delete;
    AudioFileSource& operator= (const AudioFileSource&) = delete;

    double getSampleRate() const { return sampleRate; }
    int getNumChannels() const { return numChannels; }

    // The frames the file holds, as far as its bytes go.
    juce::int64 getLengthInFrames() const { return lengthInFrames; }

    // The frames its header declares (more than it holds when the file is cut short),
    // or -1 when the header declares no count that makes sense.
    juce::int64 getDeclaredFrames() const { return declaredFrames; }

    // Reads up to `frames` frames into `left` and `right` (a mono file's into both);
    // returns the number read, fewer only at the end of what the file holds.
    int read (float* left, float* right, int frames);

    struct Bytes
    {
        int descriptor = -1;  // read with pread when >= 0, else from `memory`
        const char* memory = nullptr;
        juce::int64 length = 0, position = 0;
    };

private:
    AudioFileSource() = default;
    static std::unique_ptr<AudioFileSource> open (std::unique_ptr<AudioFileSource> source, juce::String& failure);
    juce::int64 readDeclaredFrames (int format, int bytesPerFrame) const;

    Bytes bytes;
    sf_private_tag* file = nullptr;
    double sampleRate = 0;
    int numChannels = 0;
    juce::int64 lengthInFrames = 0, declaredFrames = -1;
    std::vector<float> interleaved;
};
} // namespace aurelo
