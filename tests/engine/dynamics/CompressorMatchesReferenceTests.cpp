/*
 * Checks that the compressor's fast path gives the reference's output bit for bit, and the same
 * gain and expander reductions. Each test builds a fresh pair with the same rate and settings,
 * feeds both the same blocks, and compares after every block. The inputs cover block sizes from 1
 * to 4096, flushed and unflushed denormals, signed zeros and single clicks, levels packed at the
 * knee start, settings that change between blocks, re-prepares at a new rate, and all four SSE
 * rounding modes.
 */
#include "engine/dynamics/Compressor.h"
#include "tests/engine/dynamics/reference/CompressorReference.h"
#include "tests/support/BitIdentical.h"

#include <gtest/gtest.h>

#include <random>
#include <xmmintrin.h>

// The compressor must produce exactly the straightforward per-sample result.
namespace
{
// One named settings set, run in turn by the tests that loop over stages.
struct Stage
{
    // Only printed in the scoped trace, so a failure shows which stage it came from.
    const char* name;
    // Aggregate order as at the per-block assignment further down: threshold, ratio and knee
    // first, expander threshold and ratio sixth and seventh. Only the expander stage moves the
    // expander off threshold 0 and ratio 1, so the other three leave it at rest.
    brumo::CompressorSettings settings;
};

// The chain's three stages, and one with an expander that works.
const Stage stages[] {
        { "compressor 1", { -33.0f, 10.0f, 0.3f, 0.0f, 80.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.3645831f, 0.7f } },
        { "compressor 2", { -18.0f, 4.0f, 0.3f, 0.9f, 100.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.5488166f, 1.0f } },
        { "limiter", { -1.0f, 31.0f, 0.0f, 2.4f, 80.0f, 0.0f, 1.0f, 0.0f, 0.0f, 2.2387211f, 1.0f } },
    { "expander", { -20.0f, 3.0f, 0.5f, 5.0f, 50.0f, -40.0f, 4.0f, 2.0f, 30.0f, 1.0f, 0.8f } },
};

using aurelo::test::bitsOf;

// Runs the block in `a` through both: `a` gets the fast output and `b` the
// reference's. The outputs must match to the bit and the reductions compare equal.
::testing::AssertionResult processBoth (brumo::Compressor& fast, brumo::CompressorReference& reference,
                                        juce::AudioBuffer<float>& a, juce::AudioBuffer<float>& b)
{
    // The reference's buffer is refilled from the untouched input before the fast one overwrites
    // it in place.
    b.makeCopyOf (a);
    fast.process (a);
    reference.process (b);
    if (auto samples = aurelo::test::bitIdentical (a, b); ! samples)
        return samples;
    // `==` counts +0 and -0 as equal, so signed-zero reductions pass here. The rounding-mode test
    // compares their bits instead.
    if (! (fast.getGainReduction() == reference.getGainReduction()))
        return ::testing::AssertionFailure() << "gain reduction " << fast.getGainReduction() << " instead of " << reference.getGainReduction();
    if (! (fast.getExpanderReduction() == reference.getExpanderReduction()))
        return ::testing::AssertionFailure() << "expander reduction " << fast.getExpanderReduction() << " instead of "
                                             << reference.getExpanderReduction();
    return ::testing::AssertionSuccess();
}

TEST (CompressorMatchesReference, ChainStagesAndAnActiveExpander)
{

    // Each case runs twice. The guard lives in a unique_ptr so that it exists only in the flushed
    // iteration and is destroyed at the end of that iteration's body.
    for (const bool flushDenormals : { false, true })
    {
        std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
        if (flushDenormals)
            noDenormals = std::make_unique<juce::ScopedNoDenormals>();

        for (const auto& stage : stages)
            for (const int blockSize : { 1, 7, 32, 33, 512, 4096 })
            {
                SCOPED_TRACE (testing::Message() << stage.name << ", blocks of " << blockSize << (flushDenormals ? ", flushed" : ""));
                // Seeding from the block size makes every run repeatable. All stages at one block
                // size get the same noise.
                std::mt19937 random (static_cast<unsigned> (blockSize));
                std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
                brumo::Compressor fast;
                brumo::CompressorReference reference;
                fast.prepare (48000.0);
                reference.prepare (48000.0);
                // Chained assignment gives both the identical settings before any audio.
                fast.settings = reference.settings = stage.settings;

                juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
                // About 96000 samples per run (two seconds at 48 kHz), and never fewer than four
                // blocks.
                const int numBlocks = std::max (4, 96000 / blockSize);
                for (int n = 0; n < numBlocks; ++n)
                {
                    // Loud, quiet, exactly silent and constant stretches.
                    const int part = (n * blockSize / 6000) % 4;
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < blockSize; ++i)
                            a.setSample (c, i, part == 0 ? 2.0f * uniform (random) : part == 1 ? 0.003f * uniform (random) : part == 2 ? 0.0f : 0.25f);
                    // Streaming the block index makes a failure point to the block where the
                    // outputs first differ.
                    ASSERT_TRUE (processBoth (fast, reference, a, b)) << n;
                }
            }
    }
}
TEST (CompressorMatchesReference, SilenceAtRestAndLongDecays)
{
    // Signed zeros from rest, single clicks, and silence long enough for the
    // reductions to decay to exactly 0 with denormals flushed.
    const juce::ScopedNoDenormals noDenormals;

    // The mixes cover fully wet, partly dry and fully dry.
    for (const auto& stage : stages)
        for (const float mix : { 1.0f, 0.7f, 0.0f })
        {
            SCOPED_TRACE (testing::Message() << stage.name << ", mix " << mix);
            brumo::Compressor fast;
            brumo::CompressorReference reference;
            fast.prepare (44100.0);
            reference.prepare (44100.0);
            fast.settings = reference.settings = stage.settings;
            fast.settings.mix = reference.settings.mix = mix;

            juce::AudioBuffer<float> a (2, 256), b (2, 256);
            // 2000 blocks of 256 is about 11.6 s at 44.1 kHz. That is long enough for the
            // reductions left by the clicks to decay all the way to 0.
            for (int n = 0; n < 2000; ++n)
            {
                a.clear();
                // A -0 on every fifth sample, alternating channels through i % 2, and +0
                // elsewhere.
                for (int i = 0; i < 256; i += 5)
                    a.setSample (i % 2, i, -0.0f);
                // Two loud clicks in consecutive blocks, one per channel, then a faint one much
                // later after a long silence.
                if (n == 10 || n == 11 || n == 700)
                    a.setSample (n % 2, 17, n == 700 ? 1.0e-3f : 0.9f);
                ASSERT_TRUE (processBoth (fast, reference, a, b)) << n;
            }
        }
}

TEST (CompressorMatchesReference, LevelsAroundTheKneeWithChangingSettings)
{
    // Powers packed around the start of the knee (where quiet samples skip the
    // logarithm), for thresholds, knees and expanders that change between blocks,
    // with one to three channels, at several rates and across a re-prepare.
    struct Setting
    {
        float threshold, ratio, knee, expanderThreshold, expanderRatio;
    };
    // Besides the chain's thresholds: a knee start just under -60 dB, a threshold below it, one
    // above 0 dBFS, an expander threshold of -0, and an expander ratio of 9.
    const Setting settings[] { { -33.0f, 10.0f, 0.3f, 0.0f, 1.0f }, { -18.0f, 4.0f, 0.3f, 0.0f, 1.0f },
                               { -1.0f, 31.0f, 0.0f, 0.0f, 1.0f },  { -59.9f, 2.0f, 1.0f, 0.0f, 1.0f },
                               { -70.0f, 3.0f, 0.0f, 0.0f, 1.0f },  { 6.0f, 40.0f, 0.5f, 0.0f, 1.0f },
                               { -24.0f, 3.0f, 0.2f, -0.0f, 1.0f }, { -24.0f, 3.0f, 0.2f, -30.0f, 2.0f },
                               { -24.0f, 3.0f, 0.2f, 0.0f, 9.0f } };

    for (const int numChannels : { 1, 2, 3 })
        for (const int blockSize : { 1, 7, 64, 511 })
        {
            SCOPED_TRACE (testing::Message() << numChannels << " channels, blocks of " << blockSize);
            std::mt19937 random (static_cast<unsigned> (blockSize * 10 + numChannels));
            std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
            brumo::Compressor fast;
            brumo::CompressorReference reference;
            const double rates[] { 8000.0, 44100.0, 96000.0, 192000.0 };
            // Blocks of 1 run at 44.1 kHz, 7 and 511 at 192 kHz, and 64 at 8 kHz. The midpoint
            // re-prepare moves each one to the next rate in the list.
            fast.prepare (rates[blockSize % 4]);
            reference.prepare (rates[blockSize % 4]);

            juce::AudioBuffer<float> a (numChannels, blockSize), b (numChannels, blockSize);
            // 40000 samples per run, so blocks of 1 give 40000 single-sample blocks.
            const int numBlocks = 40000 / blockSize;
            for (int n = 0; n < numBlocks; ++n)
            {
                if (n == numBlocks / 2)
                {
                    fast.prepare (rates[(blockSize + 1) % 4]);
                    reference.prepare (rates[(blockSize + 1) % 4]);
                }
                // A new row every 2000 samples, counted at block starts, cycling through all nine.
                // The settings are reassigned on every block even when the row is unchanged.
                const auto& setting = settings[(n * blockSize / 2000) % std::size (settings)];
                fast.settings = { setting.threshold, setting.ratio, setting.knee, 1.0f, 60.0f, setting.expanderThreshold,
                                  setting.expanderRatio, 0.5f, 20.0f, 1.2f, 0.9f };
                reference.settings = fast.settings;

                // The same knee width as the compressor tests' curve, (threshold + 60) * knee / 4.
                // For -33 dB and knee 0.3 it is 2.025 dB, so the knee starts at -35.025 dB, about
                // 0.0177 in amplitude.
                const float kneeWidth = -((-60.0f - setting.threshold) * setting.knee * 0.25f);
                const float kneeAmplitude = std::pow (10.0f, (setting.threshold - kneeWidth) / 20.0f);
                for (int i = 0; i < blockSize; ++i)
                {
                    // Equal channels, so the mean is the sample itself (up to rounding).
                    const float x = kneeAmplitude * (1.0f + 0.002f * uniform (random)) * (uniform (random) < 0.0f ? -1.0f : 1.0f);
                    for (int c = 0; c < numChannels; ++c)
                        a.setSample (c, i, x);
                }
                ASSERT_TRUE (processBoth (fast, reference, a, b)) << n;
            }
        }
}

TEST (CompressorMatchesReference, EveryRoundingMode)
{
    // Rounding downwards, level - level is -0 rather than +0 (and other modes move
    // the rest of the arithmetic): quiet samples must not be taken as +0 then.
    const auto savedCsr = _mm_getcsr();
    for (const unsigned mode : { _MM_ROUND_NEAREST, _MM_ROUND_DOWN, _MM_ROUND_UP, _MM_ROUND_TOWARD_ZERO })
        for (const auto& stage : stages)
        {
            SCOPED_TRACE (testing::Message() << stage.name << ", rounding mode " << mode);
            // One seed per mode; every stage under that mode gets the same noise.
            std::mt19937 random (mode);
            std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
            brumo::Compressor fast;
            brumo::CompressorReference reference;
            fast.prepare (48000.0);
            reference.prepare (48000.0);
            fast.settings = reference.settings = stage.settings;

            juce::AudioBuffer<float> a (2, 100), b (2, 100);
            for (int n = 0; n < 200; ++n)
            {
                // A 40-block cycle: 10 quiet blocks, 10 at full scale, 10 quiet again, then 10
                // exactly silent.
                const float scale = n % 40 < 10 ? 0.001f : n % 40 < 20 ? 1.0f : n % 40 < 30 ? 0.001f : 0.0f;
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 100; ++i)
                        a.setSample (c, i, scale * uniform (random));
                b.makeCopyOf (a);

                // The mode is changed only around the two process calls. Filling the buffers and
                // gtest's own work run in the default rounding mode.
                _MM_SET_ROUNDING_MODE (mode);
                fast.process (a);
                reference.process (b);
                const auto same = aurelo::test::bitIdentical (a, b);
                // Bit comparison here, so a -0 reduction against a +0 one fails, unlike in the
                // shared helper.
                const bool sameReductions = bitsOf (fast.getGainReduction()) == bitsOf (reference.getGainReduction())
                                            && bitsOf (fast.getExpanderReduction()) == bitsOf (reference.getExpanderReduction());
                // Restored before the assertions, because a failing ASSERT returns from the test
                // and would otherwise leave the changed mode in place.
                _mm_setcsr (savedCsr);
                ASSERT_TRUE (same) << n;
                ASSERT_TRUE (sameReductions) << n;
            }
        }
}
} // namespace
