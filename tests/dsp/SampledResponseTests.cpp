/*
 * Tests reading, channel limiting, resampling and normalising of sampled responses. The helpers
 * below build WAV files byte by byte in memory, and readResponse reads them through a stream over
 * those bytes. The embedded reverb response is checked against a decoding of its 24-bit frames
 * done here, and it is also the input for two of the resampling tests. Normalisation is checked by
 * measuring each channel's energy as a sum of squares in double precision.
 */
#include "dsp/SampledResponse.h"
#include "tests/support/BitIdentical.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
std::unique_ptr<juce::InputStream> streamOver (const void* data, size_t size)
{
    // The false argument tells MemoryInputStream not to keep its own copy, so the caller's bytes
    // must outlive the stream; each caller here uses the stream only within a single readResponse
    // call.
    return std::make_unique<juce::MemoryInputStream> (data, size, false);
}

rilk::SampledResponse readEmbeddedResponse()
{
    return rilk::readResponse (streamOver (BinaryData::ShortReverb_wav, static_cast<size_t> (BinaryData::ShortReverb_wavSize)));
}

// Writes the low numBytes bytes of value, least significant first; 0x1234 with numBytes 2 gives
// 0x34 then 0x12, and any bits above 8 * numBytes are dropped.
void putLittleEndian (std::vector<std::uint8_t>& out, std::uint32_t value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        out.push_back (static_cast<std::uint8_t> (value >> (8 * i)));
}

void putTag (std::vector<std::uint8_t>& out, const char* tag)
{
    // Exactly four characters are copied and the terminator is never written, so tag must hold at
    // least four.
    for (int i = 0; i < 4; ++i)
        out.push_back (static_cast<std::uint8_t> (tag[i]));
}

// A canonical 44-byte-header WAV file around the given sample bytes; the data chunk's
// size field says declaredDataBytes, whatever follows.
std::vector<std::uint8_t> makeWav (int formatTag, int numChannels, int bitsPerSample, const std::vector<std::uint8_t>& data,
                                   std::uint32_t declaredDataBytes)
{
    // For example, 2 channels of 24 bits give 6 bytes per frame.
    const int frameBytes = numChannels * bitsPerSample / 8;
    std::vector<std::uint8_t> out;
    out.reserve (44 + data.size());
    putTag (out, "RIFF");
    // The RIFF size counts everything after its own 8-byte header: 4 bytes for "WAVE", 24 for the
    // fmt chunk and 8 for the data chunk header, which makes 36, plus the declared data size
    // rather than the actual one.
    putLittleEndian (out, 36u + declaredDataBytes, 4);
    putTag (out, "WAVE");
    putTag (out, "fmt ");
    // A 16-byte fmt body is the plain form with no extension; the tests pass format tag 1 for
    // integer PCM and 3 for IEEE float.
    putLittleEndian (out, 16, 4);
    putLittleEndian (out, static_cast<std::uint32_t> (formatTag), 2);
    putLittleEndian (out, static_cast<std::uint32_t> (numChannels), 2);
    putLittleEndian (out, 48000, 4);
    // The sample rate is always 48000, and the byte rate is 48000 times the frame size.
    putLittleEndian (out, static_cast<std::uint32_t> (48000 * frameBytes), 4);
    putLittleEndian (out, static_cast<std::uint32_t> (frameBytes), 2);
    putLittleEndian (out, static_cast<std::uint32_t> (bitsPerSample), 2);
    putTag (out, "data");
    // Because declaredDataBytes can differ from data.size(), a test can describe more audio than
    // the file actually holds.
    putLittleEndian (out, declaredDataBytes, 4);
    for (const auto byte : data)
        out.push_back (byte);
    return out;
}

// memcpy copies each float's exact bit pattern, NaN and infinity included, so the values are
// written as stored and are not converted.
std::vector<std::uint8_t> floatBytes (const std::vector<float>& samples)
{
    std::vector<std::uint8_t> out;
    for (const float x : samples)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &x, sizeof bits);
        putLittleEndian (out, bits, 4);
    }
    return out;
}

rilk::SampledResponse readBytes (const std::vector<std::uint8_t>& bytes) { return rilk::readResponse (streamOver (bytes.data(), bytes.size())); }

float energy (const juce::AudioBuffer<float>& buffer, int channel)
{
    // Accumulating in double keeps float rounding of the sum out of the 1e-6 comparison made by
    // the normalisation test.
    double sum = 0.0;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        sum += static_cast<double> (buffer.getSample (channel, i)) * buffer.getSample (channel, i);
    return static_cast<float> (sum);
}
} // namespace

TEST (ReadResponse, DecodesTheEmbeddedResponseSampleForSample)
{
    const auto response = readEmbeddedResponse();
    ASSERT_EQ (response.buffer.getNumChannels(), 2);
    ASSERT_EQ (response.buffer.getNumSamples(), 36000);
    EXPECT_EQ (response.sampleRate, 48000.0);

    // Independent decoding of the 24-bit little-endian frames after the 44-byte header.
    const auto* bytes = static_cast<const std::uint8_t*> (static_cast<const void*> (BinaryData::ShortReverb_wav));
    // Every seventh frame is checked. Each frame is 6 bytes (2 channels of 3 bytes) and follows a
    // 44-byte header, so this decoding assumes the embedded file uses the canonical header layout.
    for (int frame = 0; frame < 36000; frame += 7)
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto* p = bytes + 44 + frame * 6 + channel * 3;
            std::int32_t value = p[0] | (p[1] << 8) | (p[2] << 16);
            // Sign extension of 24 bits: when bit 23 is set, 2^24 is subtracted, so 0xFFFFFF
            // becomes -1. Dividing by 2^23 then maps -8388608 to exactly -1.0.
            if ((value & 0x800000) != 0)
                value -= 1 << 24;
            ASSERT_NEAR (response.buffer.getSample (channel, frame), value / 8388608.0, 1.0e-7) << frame;
        }
}

TEST (ReadResponse, KeepsTheFirstTwoOfMoreChannels)
{
    // Three channels of 16-bit PCM; channel c of frame i holds 1000 * (c + 1) + i.
    std::vector<std::uint8_t> data;
    // Samples are interleaved as frame by frame, channel by channel. For example, frame 3 of
    // channel 1 holds 2003, which should read back as 2003 / 32768.
    for (int i = 0; i < 10; ++i)
        for (int c = 0; c < 3; ++c)
            putLittleEndian (data, static_cast<std::uint32_t> (1000 * (c + 1) + i), 2);

    // Format 1 is integer PCM, here with 3 channels of 16 bits; the third channel's data must be
    // skipped over frame by frame and not returned.
    const auto response = readBytes (makeWav (1, 3, 16, data, static_cast<std::uint32_t> (data.size())));
    ASSERT_EQ (response.buffer.getNumChannels(), 2);
    ASSERT_EQ (response.buffer.getNumSamples(), 10);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 10; ++i)
            EXPECT_FLOAT_EQ (response.buffer.getSample (c, i), (1000.0f * (c + 1) + i) / 32768.0f);
}

TEST (ReadResponse, UnsafeOrUnreadableDataGivesAnEmptyResponse)
{
    // The text has no RIFF header at all, unlike the two float cases, which have a valid header
    // but contain non-finite samples.
    const std::string text = "This is not audio data, whatever its length may suggest to a reader.";
    const std::vector<std::uint8_t> garbage (text.begin(), text.end());
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const auto withNaN = floatBytes ({ 0.5f, nan, 0.25f, 0.0f });
    const auto withInf = floatBytes ({ 0.5f, 0.0f, -inf, 0.0f });

    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        { "no bytes", {} },
        { "text", garbage },
        { "floats with NaN", makeWav (3, 1, 32, withNaN, static_cast<std::uint32_t> (withNaN.size())) },
        { "floats with infinity", makeWav (3, 1, 32, withInf, static_cast<std::uint32_t> (withInf.size())) },
    };

    // Each case must come back completely empty, with no channels, no samples and a sample rate of
    // 0, and not as a partial read.
    for (const auto& c : cases)
    {
        const auto response = readBytes (c.bytes);
        EXPECT_EQ (response.buffer.getNumChannels(), 0) << c.name;
        EXPECT_EQ (response.buffer.getNumSamples(), 0) << c.name;
        EXPECT_EQ (response.sampleRate, 0.0) << c.name;
    }
}

TEST (ReadResponse, AHeaderClaimingMoreAudioThanTheDataHoldsReadsNoMoreThanTheStreamCouldHold)
{
    // 600 bytes hold exactly 100 frames of 2 channels of 24 bits. A declared size of 216000 bytes
    // would mean 36000 frames, and 0x7fffff00 comes close to 2^31.
    const std::vector<std::uint8_t> data (600, 0x11);
    for (const std::uint32_t declared : { 216000u, 0x7fffff00u })
    {
        const auto bytes = makeWav (1, 2, 24, data, declared);
        const auto response = readBytes (bytes);
        EXPECT_EQ (response.buffer.getNumChannels(), 2) << declared;
        EXPECT_GE (response.buffer.getNumSamples(), 100) << "the frames that are there";
        // This bound, the file's byte count, is far above the 100 real frames; it only requires
        // that the sample count follows the stream's length and not the size the header claims.
        EXPECT_LE (response.buffer.getNumSamples(), static_cast<int> (bytes.size()));
    }
}

TEST (LimitChannels, KeepsAtMostTwoChannelsAndTurnsNothingIntoAUnitImpulse)
{
    rilk::SampledResponse three { juce::AudioBuffer<float> (3, 4), 48000.0 };
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 4; ++i)
            three.buffer.setSample (c, i, static_cast<float> (10 * c + i));

    const auto limited = rilk::limitChannels (three);
    ASSERT_EQ (limited.getNumChannels(), 2);
    ASSERT_EQ (limited.getNumSamples(), 4);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (limited.getSample (c, i), static_cast<float> (10 * c + i));

    // There are two kinds of empty response: a default-constructed one, and one with 2 channels of
    // 0 samples and a valid rate.
    for (const auto& empty : { rilk::SampledResponse {}, rilk::SampledResponse { juce::AudioBuffer<float> (2, 0), 48000.0 } })
    {
        const auto impulse = rilk::limitChannels (empty);
        ASSERT_EQ (impulse.getNumChannels(), 1);
        ASSERT_EQ (impulse.getNumSamples(), 1);
        EXPECT_EQ (impulse.getSample (0, 0), 1.0f);
    }
}

TEST (ResampleResponse, EqualRatesCopyTheResponseUnchanged)
{
    const auto response = readEmbeddedResponse();
    // std::nextafter gives the next double above 48000, so a target rate one ulp away must still
    // take the bit-identical copy path.
    for (const double target : { 48000.0, std::nextafter (48000.0, 1.0e9) })
    {
        const auto copy = rilk::resampleResponse (response.buffer, 48000.0, target);
        ASSERT_EQ (copy.getNumChannels(), 2);
        ASSERT_EQ (copy.getNumSamples(), 36000);
        EXPECT_TRUE (aurelo::test::bitIdentical (copy, response.buffer, 2, 36000));
    }
}

TEST (ResampleResponse, TheEmbeddedResponseTakesTheLengthOfItsDurationAtEachRate)
{
    const auto response = readEmbeddedResponse();
    const struct
    {
        double rate;
        int samples;
    } cases[] = { { 44100.0, 33075 }, { 48000.0, 36000 }, { 88200.0, 66150 }, { 96000.0, 72000 } };

    for (const auto& c : cases)
    {
        const auto resampled = rilk::resampleResponse (response.buffer, 48000.0, c.rate);
        EXPECT_EQ (resampled.getNumChannels(), 2) << c.rate;
        EXPECT_EQ (resampled.getNumSamples(), c.samples) << c.rate;
    }
}

TEST (ResampleResponse, KeepsTheWaveform)
{
    // 1 kHz at 48 kHz, resampled up and down: the same tone at the new rate.
    constexpr double frequency = 1000.0;
    // 4800 samples at 48 kHz is 100 ms, which is 100 cycles of the 1 kHz tone.
    juce::AudioBuffer<float> tone (1, 4800);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / 48000.0)));

    for (const double rate : { 44100.0, 96000.0 })
    {
        const auto resampled = rilk::resampleResponse (tone, 48000.0, rate);
        // Away from the ends, compared with the tone computed at the new rate.
        double worst = 0.0;
        // Only the middle half of the output is compared; for a 9600-sample output at 96 kHz that
        // is samples 2400 through 7199. Output sample i is compared with time i / rate, so any
        // delay added by resampling would show up as error.
        for (int i = resampled.getNumSamples() / 4; i < resampled.getNumSamples() * 3 / 4; ++i)
            worst = std::max (worst, std::abs (resampled.getSample (0, i) - std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate)));
        EXPECT_LT (worst, 0.05) << rate;
    }
}

TEST (NormaliseResponse, GivesTheLoudestChannelAnEnergyOfOneSixtyFourthAndLeavesSilenceAlone)
{
    // The expected gain solves g² · E = 1/64 for the loudest channel's energy E, giving g = 1 / (8
    // √E). In the mono case E = 1 + 1 + 0.25 = 2.25, so g = 1/12; in the stereo case the right
    // channel has E = 2, so g = 1 / (8 √2) ≈ 0.088.
    const struct
    {
        const char* name;
        std::vector<std::vector<float>> channels;
        // Any nonzero value means the buffer must be left unchanged bit for bit; the value itself
        // is never used as a gain.
        float expectedGain; // 0: normalised
    } cases[] = {
        { "silent", { { 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f } }, 1.0f },
        { "below the threshold", { { 5.0e-5f, 0.0f }, { 0.0f, -5.0e-5f } }, 1.0f },
        { "mono", { { 1.0f, -1.0f, 0.5f } }, 0.0f },
        { "stereo, right louder", { { 0.5f, 0.5f }, { 1.0f, 1.0f } }, 0.0f },
    };

    for (const auto& c : cases)
    {
        // The channel count comes from the number of rows and the length from the first row, so
        // every row must be as long as the first.
        juce::AudioBuffer<float> buffer (static_cast<int> (c.channels.size()), static_cast<int> (c.channels[0].size()));
        for (size_t ch = 0; ch < c.channels.size(); ++ch)
            for (size_t i = 0; i < c.channels[ch].size(); ++i)
                buffer.setSample (static_cast<int> (ch), static_cast<int> (i), c.channels[ch][i]);
        // This snapshot is taken before normalising, so the unchanged cases and the gain check can
        // compare against it.
        const auto original = buffer;

        rilk::normaliseResponse (buffer);

        if (c.expectedGain != 0.0f)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    EXPECT_EQ (buffer.getSample (ch, i), original.getSample (ch, i)) << c.name;
            continue;
        }

        float loudest = 0.0f;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            loudest = std::max (loudest, energy (buffer, ch));
        EXPECT_NEAR (loudest, 1.0f / 64.0f, 1.0e-6f) << c.name;

        // One gain for all channels: their balance stays.
        const float gain = buffer.getSample (0, 0) / original.getSample (0, 0);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                EXPECT_FLOAT_EQ (buffer.getSample (ch, i), original.getSample (ch, i) * gain) << c.name;
    }
}
