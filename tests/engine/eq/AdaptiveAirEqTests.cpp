#include "engine/eq/AdaptiveAirEq.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
using brumo::AdaptiveAirEq;

constexpr double pi = juce::MathConstants<double>::pi;

void fillSine (juce::AudioBuffer<float>& buffer, int channel, double frequency, float amplitude, double rate, int offset = 0)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (channel, i, amplitude * static_cast<float> (std::sin (2.0 * pi * frequency * (i + offset) / rate)));
}

void process (AdaptiveAirEq& eq, juce::AudioBuffer<float>& buffer)
{
    juce::dsp::AudioBlock<float> block (buffer);
    eq.process (juce::dsp::ProcessContextReplacing<float> (block));
}

std::complex<double> biquadAt (const double (&b)[3], const double (&a)[3], double f, double rate)
{
    const auto z1 = std::polar (1.0, -2.0 * pi * f / rate);
    return (b[0] + b[1] * z1 + b[2] * z1 * z1) / (a[0] + a[1] * z1 + a[2] * z1 * z1);
}

// Audio-cookbook high shelf and peaking filter, evaluated in double precision.
double highShelfMagnitude (double f0, double q, double gainDb, double f, double rate)
{
    const double A = std::pow (10.0, gainDb / 40.0), w0 = 2.0 * pi * f0 / rate, c = std::cos (w0);
    const double beta = std::sin (w0) * std::sqrt (A) / q;
    const double b[3] = { A * ((A + 1) + (A - 1) * c + beta), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - beta) };
    const double a[3] = { (A + 1) - (A - 1) * c + beta, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - beta };
    return std::abs (biquadAt (b, a, f, rate));
}

double peakMagnitude (double f0, double q, double gainDb, double f, double rate)
{
    const double A = std::pow (10.0, gainDb / 40.0), w0 = 2.0 * pi * f0 / rate, alpha = std::sin (w0) / (2.0 * q);
    const double b[3] = { 1 + alpha * A, -2 * std::cos (w0), 1 - alpha * A };
    const double a[3] = { 1 + alpha / A, -2 * std::cos (w0), 1 - alpha / A };
    return std::abs (biquadAt (b, a, f, rate));
}

double smoothstep (double u) { return (3.0 - 2.0 * u) * u * u; }

class AirEqFixture : public ::testing::Test
{
protected:
    static constexpr double rate = 44100.0;
    static constexpr int blockSize = 512;

    AirEqFixture()
    {
        eq.prepare ({ rate, (juce::uint32) blockSize, 2 });
        buffer.setSize (2, blockSize);
    }

    // One block of a tone at a quarter of the rate on the given channel (the other silent):
    // a whole number of cycles, so the detector's level is the same in every block.
    float runBlock (float amplitude, int channel = 0)
    {
        buffer.clear();
        fillSine (buffer, channel, rate / 4.0, amplitude, rate);
        process (eq, buffer);
        return eq.getShelfGainDb();
    }

    AdaptiveAirEq eq;
    juce::AudioBuffer<float> buffer;
};
} // namespace

TEST (AdaptiveAirEq, CentreIsFlat)
{
    AdaptiveAirEq eq;
    eq.prepare ({ 48000.0, 512, 2 });
    eq.setIntensity (0.5f);

    juce::Random random (11);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int block = 0; block < 20; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, random.nextFloat() * 1.6f - 0.8f);
        const juce::AudioBuffer<float> input (buffer);
        process (eq, buffer);
        EXPECT_EQ (eq.getShelfGainDb(), 0.0f);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_NEAR (buffer.getSample (c, i), input.getSample (c, i), 2.0e-6);
    }
}

// Once the glide has settled, the response is the shelf times the dip, as the cookbook
// gives them. Quiet probes stay below the detector's floor, so nothing is faded.
TEST (AdaptiveAirEq, ExtremesGiveTheFullShelfAndTheDip)
{
    struct Row
    {
        float intensity;
        double shelfDb, dipDb;
    };
    const Row rows[] = { { 1.0f, 14.0, -3.0 }, { 0.0f, -14.0, 0.0 }, { 0.75f, 7.0, -1.5 } };

    const double rate = 48000.0;
    const int window = 4096;
    for (const auto& row : rows)
    {
        const double shelfDb = row.shelfDb, dipDb = row.dipDb;
        for (const int cycles : { 85, 484, 721, 1024, 1365 }) // about 1, 5.67, 8.45, 12, 16 kHz
        {
            AdaptiveAirEq eq;
            eq.prepare ({ rate, (juce::uint32) window, 2 });
            eq.setIntensity (row.intensity);

            juce::AudioBuffer<float> silence (2, window);
            for (int block = 0; block < 60; ++block)
            {
                silence.clear();
                process (eq, silence);
            }
            ASSERT_NEAR (eq.getShelfGainDb(), shelfDb, 1.0e-4);

            const double frequency = cycles * rate / window;
            juce::AudioBuffer<float> probe (2, window);
            for (int block = 0; block < 3; ++block)
            {
                for (int c = 0; c < 2; ++c)
                    fillSine (probe, c, frequency, 0.001f, rate, block * window);
                process (eq, probe);
            }

            const double expected = 20.0 * std::log10 (highShelfMagnitude (8450.0, 0.7, shelfDb, frequency, rate)
                                                       * peakMagnitude (5670.0, 0.57, dipDb, frequency, rate));
            for (int c = 0; c < 2; ++c)
                EXPECT_NEAR (20.0 * std::log10 (probe.getRMSLevel (c, 0, window) / (0.001 / std::sqrt (2.0))), expected, 0.01)
                    << "intensity " << row.intensity << ", " << frequency << " Hz, channel " << c;
        }
    }
}

// Blocks that do not count (silence, below -50 dB, sound on the second channel only) and
// cuts are never faded: the gain glides 20 % of the way per block.
TEST_F (AirEqFixture, UnfadedTargetsGlideTwentyPercentPerBlock)
{
    struct Row
    {
        const char* name;
        float intensity, amplitude;
        int channel;
        double target;
    };
    const Row rows[] = { { "silence", 1.0f, 0.0f, 0, 14.0 },
                         { "below the floor", 1.0f, 0.001f, 0, 14.0 },
                         { "second channel only", 1.0f, 1.0f, 1, 14.0 },
                         { "cut with loud input", 0.0f, 1.0f, 0, -14.0 },
                         { "a quarter", 0.25f, 1.0f, 0, -7.0 } };

    for (const auto& row : rows)
    {
        eq.reset();
        eq.setIntensity (row.intensity);
        EXPECT_NEAR (runBlock (row.amplitude, row.channel), 0.2 * row.target, 1.0e-5) << row.name;
        for (int block = 2; block <= 10; ++block)
            runBlock (row.amplitude, row.channel);
        EXPECT_NEAR (eq.getShelfGainDb(), row.target * (1.0 - std::pow (0.8, 10.0)), 1.0e-4) << row.name;
    }
}

TEST_F (AirEqFixture, FirstCountedBlockIsItsOwnReference)
{
    eq.setIntensity (1.0f);
    const float afterQuiet = runBlock (0.001f); // below -50 dB: not in the history
    EXPECT_NEAR (afterQuiet, 2.8, 1.0e-5);

    const double kept = 1.0 - smoothstep (10.0 / 44.0); // 0.869
    EXPECT_NEAR (runBlock (0.3f), 0.2 * 14.0 * kept + 0.8 * afterQuiet, 1.0e-4);

    // A steady level equals the mean, so it keeps the same share of the boost.
    for (int block = 0; block < 80; ++block)
        runBlock (0.3f);
    EXPECT_NEAR (eq.getShelfGainDb(), 14.0 * kept, 1.0e-3);
}

TEST_F (AirEqFixture, BrightBlocksFadeTheBoostAndDullOnesKeepIt)
{
    eq.setIntensity (1.0f);

    // About -45 dB for two seconds, then a block some 42 dB louder: at or above the mean
    // plus 34 dB, so its target is 0 dB.
    for (int block = 0; block < 200; ++block)
        runBlock (0.008f);
    const float before = eq.getShelfGainDb();
    EXPECT_NEAR (runBlock (1.0f), 0.8 * before, 1.0e-5);

    // After loud blocks, one 26 dB below them (still above -50 dB) is at or below the mean
    // minus 10 dB and gets the whole boost.
    for (int block = 0; block < 200; ++block)
        runBlock (1.0f);
    const float loud = eq.getShelfGainDb();
    EXPECT_NEAR (runBlock (0.05f), 0.2 * 14.0 + 0.8 * loud, 1.0e-4);
}

TEST (AdaptiveAirEq, ProcessingAllocatesNothing)
{
    AdaptiveAirEq eq;
    eq.prepare ({ 48000.0, 256, 2 });
    eq.setIntensity (0.9f);

    juce::AudioBuffer<float> normal (2, 256), longBlock (2, 1000), wide (3, 256);
    juce::Random random (5);
    {
        aurelo::test::AllocationGuard guard;
        // Well past the history's length, with blocks longer and wider than prepared.
        for (int block = 0; block < 600; ++block)
        {
            auto& buffer = block % 7 == 0 ? longBlock : (block % 5 == 0 ? wide : normal);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, (random.nextFloat() - 0.5f) * (block % 3 == 0 ? 1.0f : 0.02f));
            process (eq, buffer);
        }
    }
    for (auto* buffer : { &normal, &longBlock, &wide })
        for (int c = 0; c < buffer->getNumChannels(); ++c)
            for (int i = 0; i < buffer->getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer->getSample (c, i)));
}
