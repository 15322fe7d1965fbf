#include "dsp/DelayLineSlew.h"
#include "dsp/DelaySmoother.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
using SlewLine = rilk::DelayLineSlew<float, rilk::DelayLineInterpolationTypes::Linear>;

std::uint64_t bitsOf (double x)
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

// The smoother against the framework's first-order TPT low-pass it copies, bit for
// bit: rates, cutoffs, channels, reset values and a re-prepare at another rate.
TEST (DelaySmoother, MatchesTheFrameworkOnePoleBitForBit)
{
    std::mt19937 random (17);
    std::uniform_real_distribution<double> input (-50.0, 5000.0);

    for (const double rate : { 8000.0, 11025.0, 44100.0, 48000.0, 96000.0, 176400.0, 192000.0 })
    {
        for (const double cutoff : { 126.4, 10.0, 1000.0, 0.45 * 8000.0 })
        {
            rilk::DelaySmoother ours;
            juce::dsp::FirstOrderTPTFilter<double> theirs;
            theirs.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
            ours.setCutoffFrequency (cutoff);
            theirs.setCutoffFrequency (cutoff);

            for (const double prepareRate : { rate, 48000.0 })
            {
                ours.prepare ({ prepareRate, 512, 2 });
                theirs.prepare ({ prepareRate, 512, 2 });

                for (int round = 0; round < 3; ++round)
                {
                    for (int n = 0; n < 2000; ++n)
                    {
                        const auto channel = n % 2;
                        const auto x = n % 300 < 150 ? input (random) : 1234.5;
                        ASSERT_EQ (bitsOf (ours.processSample (channel, x)), bitsOf (theirs.processSample (channel, x)))
                            << rate << " " << cutoff << " " << n;
                    }
                    const auto value = input (random);
                    ours.reset (value);
                    theirs.reset (value);
                }
            }
        }
    }
}

// The chunk form of the glide against one smoothDelay per sample, with negative
// requests (keep the delay), clamped ones, chunk lengths 1 ... 32 and resets.
TEST (DelaySmoother, ChunkOfDelaysMatchesOneCallPerSample)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<float> delay (-5.0f, 1200.0f);
    std::uniform_int_distribution<int> length (1, 32);

    for (const double rate : { 8000.0, 48000.0, 192000.0 })
    {
        SlewLine single (1000), chunked (1000);
        for (auto* line : { &single, &chunked })
        {
            line->smoother.setCutoffFrequency (126.4);
            line->prepare (rate, 512, 1);
        }

        for (int chunk = 0; chunk < 400; ++chunk)
        {
            const auto n = length (random);
            std::vector<float> delays (static_cast<size_t> (n));
            const auto base = delay (random);
            for (auto& d : delays)
                d = chunk % 5 == 0 ? base : delay (random);

            std::vector<int> wholeA (delays.size()), wholeB (delays.size());
            std::vector<float> fractionA (delays.size()), fractionB (delays.size());
            for (int k = 0; k < n; ++k)
                single.smoothDelay (0, delays[static_cast<size_t> (k)], wholeA[static_cast<size_t> (k)],
                                    fractionA[static_cast<size_t> (k)]);
            chunked.smoothDelays (0, delays.data(), n, wholeB.data(), fractionB.data());

            for (size_t k = 0; k < delays.size(); ++k)
            {
                ASSERT_EQ (wholeA[k], wholeB[k]) << rate << " " << chunk << " " << k;
                ASSERT_EQ (bitsOf (fractionA[k]), bitsOf (fractionB[k])) << rate << " " << chunk << " " << k;
            }
            ASSERT_EQ (bitsOf (single.getDelay()), bitsOf (chunked.getDelay()));

            if (chunk % 97 == 96)
            {
                single.reset();
                chunked.reset();
            }
        }
    }
}
} // namespace
