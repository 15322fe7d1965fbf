/*
 * Runs the render tool's reader over arbitrary bytes and reports the first rule it breaks. A
 * refusal must carry a reason. An opened source must have one or two channels and claim no more
 * frames than there are bytes. Reading it block by block must never give a negative count, more
 * than a block, or more frames in total than it claimed.
 */
#include "tests/fuzz/AudioFileInput.h"

#include "tools/support/AudioFileSource.h"

#include <vector>

namespace aurelo::fuzz
{
juce::String readAudioFileAndCheck (const void* data, std::size_t size)
{
    juce::String failure;
    const auto source = AudioFileSource::open (data, size, failure);
    if (source == nullptr)
        return failure.isEmpty() ? "refused without a reason" : juce::String();

    if (source->getNumChannels() < 1 || source->getNumChannels() > 2)
        return "opened with " + juce::String (source->getNumChannels()) + " channels";

    // Every frame takes at least a byte of the file.
    const auto length = source->getLengthInFrames();
    if (length < 0 || length > static_cast<juce::int64> (size))
        return "claims " + juce::String (length) + " frames in " + juce::String (size) + " bytes";

    constexpr int blockSize = 1000;
    std::vector<float> left (blockSize), right (blockSize);
    juce::int64 total = 0;
    for (;;)
    {
        // Both channel buffers are always passed, even for a mono source.
        const int got = source->read (left.data(), right.data(), blockSize);
        if (got < 0 || got > blockSize)
            return "a read of " + juce::String (blockSize) + " frames gave " + juce::String (got);
        total += got;
        // Checked after every block, so an overrun is caught at the first block that passes the
        // claimed count. For example, with a claim of 1500 frames, two full reads give 2000 and
        // fail here.
        if (total > length)
            return "read " + juce::String (total) + " frames of " + juce::String (length);
        // A full block may still be followed by more, so only a short read ends the loop. A source
        // of exactly 2000 frames takes a third read that returns 0.
        if (got < blockSize)
            break;
    }
    return {};
}
} // namespace aurelo::fuzz
