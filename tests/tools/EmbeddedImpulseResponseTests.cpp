/*
 * Checks the embedded short reverb WAV: its header fields, that it matches byte for byte what
 * aurelo::makeShortReverbWav returns, and what its two channels sound like. The helpers read
 * little-endian fields straight from the embedded bytes. channelSamples decodes one channel of the
 * interleaved 24-bit frames that follow a 44-byte header. energy and peak summarize frame ranges
 * of the decoded samples for the signal tests.
 */
#include "tools/aurelo-impulse-response/ShortReverbResponse.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr int numFrames = 36000;

const std::uint8_t* embeddedBytes()
{
    // Going through const void* lets the embedded array, whatever its character type, be read as
    // unsigned bytes.
    return static_cast<const std::uint8_t*> (static_cast<const void*> (BinaryData::ShortReverb_wav));
}

std::uint32_t readLittleEndian (const std::uint8_t* p, int numBytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < numBytes; ++i)
        value |= static_cast<std::uint32_t> (p[i]) << (8 * i);
    return value;
}

// The 24-bit samples of one channel, as integers.
std::vector<std::int32_t> channelSamples (int channel)
{
    std::vector<std::int32_t> samples (numFrames);
    for (int frame = 0; frame < numFrames; ++frame)
    {
        // Each frame takes 6 bytes, left then right, 3 each; frame 2 of channel 1 starts at byte
        // 44 + 12 + 3 = 59.
        auto value = static_cast<std::int32_t> (readLittleEndian (embeddedBytes() + 44 + frame * 6 + channel * 3, 3));
        // Sign-extends the 24-bit value: 0xFFFFFF becomes 16777215 − 16777216 = −1.
        samples[static_cast<size_t> (frame)] = (value & 0x800000) != 0 ? value - (1 << 24) : value;
    }
    return samples;
}

double energy (const std::vector<std::int32_t>& x, int begin, int end)
{
    double sum = 0.0;
    for (int i = begin; i < end; ++i)
        sum += static_cast<double> (x[static_cast<size_t> (i)]) * x[static_cast<size_t> (i)];
    return sum;
}

std::int32_t peak (const std::vector<std::int32_t>& x, int begin, int end)
{
    std::int32_t result = 0;
    for (int i = begin; i < end; ++i)
        result = std::max (result, std::abs (x[static_cast<size_t> (i)]));
    return result;
}
} // namespace

TEST (EmbeddedImpulseResponse, IsAStereo48kHz24BitPcmWaveFileOf36000Frames)
{
    // The 44-byte header plus 36000 frames × 6 bytes.
    ASSERT_EQ (BinaryData::ShortReverb_wavSize, 216044);

    // RIFF size is the file size minus its first 8 bytes; bytes per second is 48000 × 6.
    const struct
    {
        int offset;
        int numBytes;
        std::uint32_t value;
        const char* field;
    } fields[] = {
        { 4, 4, 216036, "RIFF size" },      { 16, 4, 16, "fmt size" },          { 20, 2, 1, "PCM" },
        { 22, 2, 2, "channels" },           { 24, 4, 48000, "sample rate" },    { 28, 4, 288000, "bytes per second" },
        { 32, 2, 6, "bytes per frame" },    { 34, 2, 24, "bits per sample" },   { 40, 4, 216000, "data size" },
    };
    const auto* bytes = embeddedBytes();
    EXPECT_EQ (std::memcmp (bytes, "RIFF", 4), 0);
    EXPECT_EQ (std::memcmp (bytes + 8, "WAVE", 4), 0);
    EXPECT_EQ (std::memcmp (bytes + 12, "fmt ", 4), 0);
    EXPECT_EQ (std::memcmp (bytes + 36, "data", 4), 0);
    for (const auto& f : fields)
        EXPECT_EQ (readLittleEndian (bytes + f.offset, f.numBytes), f.value) << f.field;
}

TEST (EmbeddedImpulseResponse, IsExactlyWhatItsGeneratorWrites)
{
    const auto generated = aurelo::makeShortReverbWav();
    ASSERT_EQ (generated.size(), static_cast<size_t> (BinaryData::ShortReverb_wavSize));
    // The sizes are asserted equal first, so memcmp never reads past either buffer.
    EXPECT_EQ (std::memcmp (generated.data(), embeddedBytes(), generated.size()), 0);
}

TEST (EmbeddedImpulseResponse, HasNoDcStartsAndEndsInSilenceAndDecays)
{
    // At 48 kHz one millisecond is 48 frames.
    constexpr int millisecond = 48;
    for (int channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel);
        const auto x = channelSamples (channel);
        const auto loudest = peak (x, 0, numFrames);
        EXPECT_GT (loudest, 1 << 21) << "reasonably loud (above -12 dBFS)";
        EXPECT_LT (loudest, (1 << 23) - 1) << "not clipped";

        std::int64_t sum = 0;
        for (const auto sample : x)
            sum += sample;
        // The integer samples must sum to exactly zero, not merely to nearly zero.
        EXPECT_EQ (sum, 0) << "no DC";

        // Smooth ends: no sample step at either end of the file.
        EXPECT_EQ (x.front(), 0);
        EXPECT_EQ (x.back(), 0);
        EXPECT_LT (peak (x, 0, millisecond), loudest / 1000);
        // The last 10 ms must stay below a ten-thousandth of the peak.
        EXPECT_LT (peak (x, numFrames - 10 * millisecond, numFrames), loudest / 10000);

        // A room: the last quarter of a second holds a tiny fraction of the energy of
        // the first one.
        EXPECT_LT (energy (x, numFrames * 2 / 3, numFrames), 1.0e-5 * energy (x, 0, numFrames / 3));
    }
}

TEST (EmbeddedImpulseResponse, LeftAndRightAreDecorrelated)
{
    const auto left = channelSamples (0), right = channelSamples (1);
    double product = 0.0;
    for (int i = 0; i < numFrames; ++i)
        product += static_cast<double> (left[static_cast<size_t> (i)]) * right[static_cast<size_t> (i)];
    // Normalized cross-correlation, which lies between −1 and 1; zero means unrelated channels.
    const double correlation = product / std::sqrt (energy (left, 0, numFrames) * energy (right, 0, numFrames));
    EXPECT_LT (std::abs (correlation), 0.2);
}
