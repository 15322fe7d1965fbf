#include "engine/dynamics/RmsWindow.h"
#include "tests/engine/dynamics/reference/RmsWindowReference.h"
#include "tests/support/BitIdentical.h"
#include "tests/support/EdgeBlockSizes.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

// The fast window must return exactly the bits of the straightforward whole-ring sum.
namespace
{
using aurelo::test::bitsOf;

using Signal = std::function<float (int index, std::mt19937& random)>;

float uniform (std::mt19937& random)
{
    return std::uniform_real_distribution<float> (-1.0f, 1.0f) (random);
}

struct SignalCase
{
    const char* name;
    Signal signal;
};

const std::vector<SignalCase>& signalCases()
{
    static const std::vector<SignalCase> cases {
        { "noise", [] (int, std::mt19937& r) { return uniform (r); } },
        { "quiet noise", [] (int, std::mt19937& r) { return 1.0e-6f * uniform (r); } },
        // Squares near the bottom of the normal range: sums too small for the cached path.
        { "tiny", [] (int, std::mt19937& r) { return 1.0e-19f * uniform (r); } },
        { "denormal", [] (int, std::mt19937& r) { return 1.0e-40f * uniform (r); } },
        // Squares that are denormal, or 0 when denormals are flushed.
        { "denormal squares", [] (int i, std::mt19937& r) { return (i / 3000) % 4 == 3 ? 0.0f : 3.0e-21f * uniform (r); } },
        { "silence", [] (int, std::mt19937&) { return 0.0f; } },
        // Values whose squares round to +0 (a filter's last dust), up to just below 2^-75.
        { "too small to square", [] (int i, std::mt19937& r) {
             const float belowEdge = std::nextafter (std::ldexp (1.0f, -75), 0.0f);
             return i % 3 == 0 ? 1.0e-36f * uniform (r) : i % 3 == 1 ? belowEdge * (uniform (r) < 0.0f ? -1.0f : 1.0f) : belowEdge * uniform (r);
         } },
        // Squares from half the smallest denormal up to twice it.
        { "squares near the smallest denormal", [] (int i, std::mt19937& r) {
             const float edge = std::ldexp (1.0f, -75);
             return i % 3 == 0 ? -std::nextafter (2.0f * edge, 0.0f) : i % 3 == 1 ? edge : edge * (1.0f + 0.4f * std::abs (uniform (r)));
         } },
        { "loud then too small to square", [] (int i, std::mt19937& r) { return i < 20000 ? uniform (r) : 3.0e-23f * uniform (r); } },
        { "negative zeros", [] (int i, std::mt19937&) { return i % 3 == 0 ? -0.0f : 0.0f; } },
        { "loud then silent", [] (int i, std::mt19937& r) { return i < 30000 ? 4.0f * uniform (r) : 0.0f; } },
        // 16-bit steps and small integers: squares that fall exactly halfway between two
        // last places of the sum.
        { "16-bit", [] (int, std::mt19937& r) { return std::round (uniform (r) * 32767.0f) / 32768.0f; } },
        { "integers", [] (int, std::mt19937& r) { return std::round (uniform (r) * 9.0f); } },
        { "sparse", [] (int, std::mt19937& r) { return std::uniform_int_distribution<int> (0, 999) (r) == 0 ? uniform (r) : 0.0f; } },
        // Falls through every binade down to silence and rises again.
        { "sweeping level", [] (int i, std::mt19937& r) { return uniform (r) * std::pow (10.0f, -20.0f * std::abs (std::sin (static_cast<float> (i) * 2.0e-5f))); } },
        { "overflowing", [] (int i, std::mt19937& r) { return (i / 5000) % 2 == 0 ? 3.0e18f * uniform (r) : uniform (r); } },
        { "non-finite", [] (int i, std::mt19937& r) {
             if (i == 4000)
                 return std::numeric_limits<float>::infinity();
             if (i == 9000)
                 return std::numeric_limits<float>::quiet_NaN();
             return uniform (r);
         } },
    };
    return cases;
}

// Pushes the same blocks through both windows (sizes from `nextBlockSize`) until
// `totalSamples` have gone in, and counts the measurements whose bits differ.
int countMismatches (brumo::RmsWindow& fast, brumo::RmsWindowReference& reference, const Signal& signal,
                     int totalSamples, const std::function<int (std::mt19937&)>& nextBlockSize, std::mt19937& random,
                     int& sampleIndex)
{
    std::vector<float> block;
    int mismatches = 0;

    for (int pushed = 0; pushed < totalSamples;)
    {
        const int length = std::min (nextBlockSize (random), totalSamples - pushed);
        block.resize (static_cast<size_t> (length));
        for (auto& sample : block)
            sample = signal (sampleIndex++, random);

        const float* channels[] = { block.data() };
        const juce::dsp::AudioBlock<const float> view (channels, 1, static_cast<size_t> (length));
        const float expected = reference.pushAndMeasure (view);
        const float actual = fast.pushAndMeasure (view);
        if (bitsOf (expected) != bitsOf (actual) && mismatches++ == 0)
            ADD_FAILURE() << "first difference after " << sampleIndex << " samples: " << actual << " instead of " << expected;

        pushed += length;
    }

    return mismatches;
}

juce::dsp::ProcessSpec specAt (double rate)
{
    return { rate, 4096, 1 };
}

// Keeps the reference's whole-ring sums within a few seconds of test time.
int samplesFor (double rate, int blockSize)
{
    const int window = static_cast<int> (rate * 0.3);
    const long long budget = 2'500'000;
    const long long measurable = budget / window * blockSize;
    return static_cast<int> (std::min<long long> (measurable, 5 * window / 2));
}

TEST (RmsWindowMatchesReference, EverySignalAtEveryRateAndBlockSize)
{
    for (const bool flushDenormals : { false, true })
    {
        std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
        if (flushDenormals)
            noDenormals = std::make_unique<juce::ScopedNoDenormals>();

        for (const auto& signalCase : signalCases())
            for (const double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 176400.0, 192000.0 })
                for (const int blockSize : aurelo::test::edgeBlockSizes)
                {
                    const int total = samplesFor (rate, blockSize);
                    SCOPED_TRACE (testing::Message() << signalCase.name << ", " << rate << " Hz, blocks of " << blockSize
                                                     << (flushDenormals ? ", denormals flushed" : ""));
                    std::mt19937 random (static_cast<unsigned> (blockSize * 7919 + static_cast<int> (rate)));
                    brumo::RmsWindow fast;
                    brumo::RmsWindowReference reference;
                    fast.prepare (specAt (rate));
                    reference.prepare (specAt (rate));
                    int index = 0;
                    // One long block first, so the stream soon wraps round the ring.
                    const int prefill = std::uniform_int_distribution<int> (1, fast.getWindowLength()) (random);
                    EXPECT_EQ (countMismatches (fast, reference, signalCase.signal, prefill, [prefill] (std::mt19937&) { return prefill; },
                                                random, index),
                               0);
                    EXPECT_EQ (countMismatches (fast, reference, signalCase.signal, total, [blockSize] (std::mt19937&) { return blockSize; },
                                                random, index),
                               0);
                }
    }
}

TEST (RmsWindowMatchesReference, MixedBlockSizesWrapTheRingAtHighRates)
{
    // Mostly large blocks to get round the ring, with small ones in between.
    const auto mixedSize = [] (std::mt19937& r) {
        const int choice = std::uniform_int_distribution<int> (0, 9) (r);
        return choice < 3 ? std::uniform_int_distribution<int> (1, 40) (r) : std::uniform_int_distribution<int> (1000, 9000) (r);
    };

    for (const auto& signalCase : signalCases())
        for (const double rate : { 96000.0, 176400.0, 192000.0 })
        {
            SCOPED_TRACE (testing::Message() << signalCase.name << ", " << rate << " Hz");
            std::mt19937 random (99);
            brumo::RmsWindow fast;
            brumo::RmsWindowReference reference;
            fast.prepare (specAt (rate));
            reference.prepare (specAt (rate));
            int index = 0;
            EXPECT_EQ (countMismatches (fast, reference, signalCase.signal, static_cast<int> (rate * 0.8), mixedSize, random, index), 0);
        }
}

TEST (RmsWindowMatchesReference, ClearsAndRatesChangingBetweenBlocks)
{
    const auto mixedSize = [] (std::mt19937& r) { return std::uniform_int_distribution<int> (1, 3000) (r); };
    std::mt19937 random (5);
    brumo::RmsWindow fast;
    brumo::RmsWindowReference reference;
    int index = 0;

    // Shrinking and growing windows, a write position beyond the new end, owners'
    // clears in the middle of a stream, and the same rate prepared twice.
    for (const double rate : { 48000.0, 44100.0, 96000.0, 8000.0, 8000.0, 22050.0, 192000.0, 48000.0 })
    {
        for (const auto& signalCase : { signalCases()[0], signalCases()[9], signalCases()[10] })
        {
            SCOPED_TRACE (testing::Message() << signalCase.name << ", " << rate << " Hz");
            fast.prepare (specAt (rate));
            reference.prepare (specAt (rate));
            EXPECT_EQ (countMismatches (fast, reference, signalCase.signal, static_cast<int> (rate * 0.2), mixedSize, random, index), 0);

            fast.window.clear();
            reference.window.clear();
            EXPECT_EQ (countMismatches (fast, reference, signalCase.signal, static_cast<int> (rate * 0.5), mixedSize, random, index), 0);
        }
    }
}

TEST (RmsWindowMatchesReference, DenormalModeChangingBetweenMeasurements)
{
    // What a block adds to a sum of +0 depends on the mode; one window sees both.
    const auto size = [] (std::mt19937& r) { return std::uniform_int_distribution<int> (1, 2000) (r); };
    std::mt19937 random (11);
    brumo::RmsWindow fast;
    brumo::RmsWindowReference reference;
    fast.prepare (specAt (48000.0));
    reference.prepare (specAt (48000.0));
    int index = 0;

    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
        if (round % 2 == 0)
            noDenormals = std::make_unique<juce::ScopedNoDenormals>();
        // Only tiny values first (the whole window), then now and then noise.
        const auto& signal = signalCases()[round > 20 && round % 4 == 0 ? 0 : 4].signal;
        EXPECT_EQ (countMismatches (fast, reference, signal, 5000, size, random, index), 0);
    }
}

TEST (RmsWindowMatchesReference, RoundingTowardZeroForAWhile)
{
    // Cached sums hold only when rounding to nearest; another mode is summed plainly.
    const auto size = [] (std::mt19937& r) { return std::uniform_int_distribution<int> (1, 3000) (r); };
    std::mt19937 random (17);
    brumo::RmsWindow fast;
    brumo::RmsWindowReference reference;
    int index = 0;
    const auto savedCsr = _mm_getcsr();

    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE (round);
        _MM_SET_ROUNDING_MODE (round % 3 == 1 ? _MM_ROUND_TOWARD_ZERO : _MM_ROUND_NEAREST);
        const int mismatches = countMismatches (fast, reference, signalCases()[0].signal, 12000, size, random, index);
        _mm_setcsr (savedCsr);
        EXPECT_EQ (mismatches, 0);
    }
}

TEST (RmsWindowMatchesReference, TinySquaresInEveryRoundingMode)
{
    // Squares below half the smallest denormal round to +0 only when not rounding
    // upwards; a window of them meets every mode, with and without flushing.
    const auto size = [] (std::mt19937& r) { return std::uniform_int_distribution<int> (1, 3000) (r); };
    std::mt19937 random (23);
    brumo::RmsWindow fast;
    brumo::RmsWindowReference reference;
    int index = 0;
    const auto savedCsr = _mm_getcsr();
    const unsigned modes[] { _MM_ROUND_NEAREST, _MM_ROUND_UP, _MM_ROUND_DOWN, _MM_ROUND_TOWARD_ZERO };
    const auto& tiny = signalCases()[6];
    ASSERT_STREQ (tiny.name, "too small to square");

    for (int round = 0; round < 16; ++round)
    {
        SCOPED_TRACE (round);
        _MM_SET_ROUNDING_MODE (modes[round % 4]);
        if (round >= 8)
            _mm_setcsr (_mm_getcsr() | 0x8040);
        const int mismatches = countMismatches (fast, reference, (round % 7 == 6 ? signalCases()[0] : (round / 4) % 2 == 1 ? signalCases()[7] : tiny).signal, 9000, size, random, index);
        _mm_setcsr (savedCsr);
        EXPECT_EQ (mismatches, 0);
    }
}

// Limits at, just beside and near the reference's level, and fixed ones.
std::vector<float> limitsAround (float level)
{
    const float inf = std::numeric_limits<float>::infinity();
    return { level,
             std::nextafter (level, inf),
             std::nextafter (level, -inf),
             std::nextafter (std::nextafter (level, inf), inf),
             level * 1.0001f,
             level * 0.9999f,
             level * 1.003f,
             level * 0.997f,
             level * 1.1f,
             level * 0.5f,
             0.0f,
             0.17782794f,
             1.0e-20f,
             std::numeric_limits<float>::quiet_NaN() };
}

TEST (RmsWindowMatchesReference, ExceedsAnswersAsTheMeasurementWould)
{
    // Each push goes through pushAndExceeds (or, now and then, pushAndMeasure) of the
    // fast window, with a limit picked from the reference's level for the same ring.
    const auto savedCsr = _mm_getcsr();
    for (const int mode : { 0, 1, 2, 3 })
        for (const auto& signalCase : signalCases())
            for (const double rate : { 8000.0, 48000.0, 192000.0 })
                for (const int blockSize : { 1, 32, 33, 512 })
                {
                    SCOPED_TRACE (testing::Message() << signalCase.name << ", " << rate << " Hz, blocks of " << blockSize << ", mode " << mode);
                    std::mt19937 random (static_cast<unsigned> (blockSize * 31 + static_cast<int> (rate) + mode));
                    brumo::RmsWindow fast;
                    brumo::RmsWindowReference reference;
                    fast.prepare (specAt (rate));
                    reference.prepare (specAt (rate));

                    const int window = fast.getWindowLength();
                    const int total = std::min (5 * window / 2, static_cast<int> (1'500'000LL / window * blockSize));
                    std::vector<float> block (static_cast<size_t> (blockSize));
                    int wrong = 0;
                    int index = 0;
                    for (int pushed = 0; pushed < total; pushed += blockSize)
                    {
                        for (auto& sample : block)
                            sample = signalCase.signal (index++, random);
                        const float* channels[] = { block.data() };
                        const juce::dsp::AudioBlock<const float> view (channels, 1, block.size());

                        // Nearest, flushing denormals, rounding up, rounding towards zero.
                        _mm_setcsr (mode == 1 ? (savedCsr | 0x8040) : savedCsr);
                        if (mode >= 2)
                            _MM_SET_ROUNDING_MODE (mode == 2 ? _MM_ROUND_UP : _MM_ROUND_TOWARD_ZERO);

                        const float level = reference.pushAndMeasure (view);
                        const auto limits = limitsAround (level);
                        const float limit = limits[static_cast<size_t> (pushed / blockSize) % limits.size()];
                        bool same;
                        // Measured only at first, so the exact sums start from a ring in use.
                        if ((pushed / blockSize) % 29 == 28 || pushed < window / 3)
                            same = bitsOf (fast.pushAndMeasure (view)) == bitsOf (level);
                        else
                            same = fast.pushAndExceeds (view, limit) == (level > limit);
                        _mm_setcsr (savedCsr);

                        if (! same && wrong++ == 0)
                            ADD_FAILURE() << "first wrong answer after " << index << " samples, level " << level << ", limit " << limit;
                    }
                    EXPECT_EQ (wrong, 0);
                }
}

TEST (RmsWindow, ExceedsAtAndAroundAnExactLevel)
{
    // A ring of 0.5 measures exactly 0.5: only a limit below that is exceeded.
    brumo::RmsWindow window;
    window.prepare (specAt (48000.0));
    std::vector<float> loud (static_cast<size_t> (window.getWindowLength()), 0.5f);
    const float* channels[] = { loud.data() };
    const juce::dsp::AudioBlock<const float> view (channels, 1, loud.size());
    EXPECT_TRUE (window.pushAndExceeds (view, 0.4f));
    EXPECT_FALSE (window.pushAndExceeds (view.getSubBlock (0, 0), 0.6f));
    EXPECT_FALSE (window.pushAndExceeds (view.getSubBlock (0, 0), 0.5f));
    EXPECT_TRUE (window.pushAndExceeds (view.getSubBlock (0, 0), std::nextafter (0.5f, 0.0f)));
    EXPECT_EQ (window.pushAndMeasure (view.getSubBlock (0, 0)), 0.5f);
}

TEST (RmsWindowMatchesReference, AnEmptyBlockMeasuresAgain)
{
    brumo::RmsWindow fast;
    brumo::RmsWindowReference reference;
    std::mt19937 random (3);
    int index = 0;
    EXPECT_EQ (countMismatches (fast, reference, signalCases()[0].signal, 20000, [] (std::mt19937&) { return 700; }, random, index), 0);

    const juce::dsp::AudioBlock<const float> noChannels {};
    EXPECT_EQ (bitsOf (fast.pushAndMeasure (noChannels)), bitsOf (reference.pushAndMeasure (noChannels)));
    EXPECT_EQ (bitsOf (fast.pushAndMeasure (noChannels)), bitsOf (reference.pushAndMeasure (noChannels)));
}
} // namespace
