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

// The chunk forms of the glide (one line, and two lines interleaved) against one
// smoothDelay per sample, with negative requests (keep the delay), clamped ones,
// chunk lengths 1 ... 32, lines of different lengths and resets.
TEST (DelaySmoother, ChunkOfDelaysMatchesOneCallPerSample)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<float> delay (-5.0f, 1200.0f);
    std::uniform_int_distribution<int> length (1, 32);

    for (const double rate : { 8000.0, 48000.0, 192000.0 })
    {
        SlewLine single (1000), singleOther (700), chunked (1000), pairFirst (1000), pairSecond (700);
        for (auto* line : { &single, &singleOther, &chunked, &pairFirst, &pairSecond })
        {
            line->smoother.setCutoffFrequency (126.4);
            line->prepare (rate, 512, 1);
        }

        for (int chunk = 0; chunk < 400; ++chunk)
        {
            const auto n = length (random);
            const auto size = static_cast<size_t> (n);
            std::vector<float> delays (size), otherDelays (size);
            const auto base = delay (random);
            for (size_t k = 0; k < size; ++k)
            {
                delays[k] = chunk % 5 == 0 ? base : delay (random);
                otherDelays[k] = chunk % 7 == 0 ? -1.0f : delay (random);
            }

            std::vector<int> wholeA (size), wholeB (size), wholeC (size), otherA (size), otherC (size);
            std::vector<float> fractionA (size), fractionB (size), fractionC (size), otherFractionA (size),
                otherFractionC (size);
            for (size_t k = 0; k < size; ++k)
            {
                single.smoothDelay (0, delays[k], wholeA[k], fractionA[k]);
                singleOther.smoothDelay (0, otherDelays[k], otherA[k], otherFractionA[k]);
            }
            chunked.smoothDelays (0, delays.data(), n, wholeB.data(), fractionB.data());
            SlewLine::smoothDelays (pairFirst, pairSecond, 0, delays.data(), otherDelays.data(), n, wholeC.data(),
                                    fractionC.data(), otherC.data(), otherFractionC.data());

            for (size_t k = 0; k < size; ++k)
            {
                ASSERT_EQ (wholeA[k], wholeB[k]) << rate << " " << chunk << " " << k;
                ASSERT_EQ (bitsOf (fractionA[k]), bitsOf (fractionB[k])) << rate << " " << chunk << " " << k;
                ASSERT_EQ (wholeA[k], wholeC[k]) << rate << " " << chunk << " " << k;
                ASSERT_EQ (bitsOf (fractionA[k]), bitsOf (fractionC[k])) << rate << " " << chunk << " " << k;
                ASSERT_EQ (otherA[k], otherC[k]) << rate << " " << chunk << " " << k;
                ASSERT_EQ (bitsOf (otherFractionA[k]), bitsOf (otherFractionC[k])) << rate << " " << chunk << " " << k;
            }
            ASSERT_EQ (bitsOf (single.getDelay()), bitsOf (chunked.getDelay()));
            ASSERT_EQ (bitsOf (single.getDelay()), bitsOf (pairFirst.getDelay()));
            ASSERT_EQ (bitsOf (singleOther.getDelay()), bitsOf (pairSecond.getDelay()));

            if (chunk % 97 == 96)
                for (auto* line : { &single, &singleOther, &chunked, &pairFirst, &pairSecond })
                    line->reset();
        }
    }
}
} // namespace
