#include "engine/dynamics/Compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double restGain = 1.2589254117941673;  // +1 dB from each of the two gain stages at rest

double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

// Hand-derived static curve of a compressor with threshold T, ratio r and knee factor k.
double staticOutputLevel (double level, double threshold, double ratio, double knee)
{
    const double kneeWidth = (threshold + 60.0) * knee / 4.0;
    const double kneeStart = threshold - kneeWidth;
    if (level < kneeStart)
        return level;
    if (knee <= 0.0)
        return kneeStart + (level - kneeStart) / ratio;

    // Slope factor falls linearly from r (at the knee start) to 1 at T + K / r.
    const double kneeEnd = threshold + kneeWidth / ratio;
    const double j = 1.0 - (std::min (kneeEnd, level) - kneeStart) / (kneeWidth / ratio + kneeWidth);
    return kneeStart + (level - kneeStart) * (j * ratio + 1.0 - j) / ratio;
}

juce::AudioBuffer<float> constant (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, samples);
    return buffer;
}

brumo::CompressorSettings instantSettings (float threshold, float ratio, float knee)
{
    brumo::CompressorSettings s;
    s.threshold = threshold;
    s.ratio = ratio;
    s.knee = knee;
    return s;  // attack and release 0: the reduction takes its target within the sample
}

struct CurveCase
{
    float threshold, ratio, knee, levelDb;
};

class CompressorStaticCurve : public ::testing::TestWithParam<CurveCase>
{
};

TEST_P (CompressorStaticCurve, OutputFollowsTheCurveWithInstantTimes)
{
    const auto p = GetParam();
    brumo::Compressor compressor;
    compressor.prepare (48000.0);
    compressor.settings = instantSettings (p.threshold, p.ratio, p.knee);

    const float amplitude = static_cast<float> (dbToGain (p.levelDb));
    auto buffer = constant (2, 16, amplitude);
    compressor.process (buffer);

    const double wanted = staticOutputLevel (p.levelDb, p.threshold, p.ratio, p.knee);
    const double reduction = p.levelDb - wanted;
    EXPECT_NEAR (compressor.getGainReduction(), reduction, 2.0e-4);
    EXPECT_NEAR (buffer.getSample (1, 15) / amplitude, dbToGain (1.0 - reduction) * dbToGain (1.0), 1.0e-4);
}

// Hard and soft knees around, inside and far above the knee; level -40 is under every knee.
INSTANTIATE_TEST_SUITE_P (Curves,
                          CompressorStaticCurve,
                          ::testing::Values (CurveCase { -33.0f, 10.0f, 0.3f, -40.0f },
                                             CurveCase { -33.0f, 10.0f, 0.3f, -35.025f },  // knee start, K = 2.025
                                             CurveCase { -33.0f, 10.0f, 0.3f, -34.0f },
                                             CurveCase { -33.0f, 10.0f, 0.3f, -33.0f },
                                             CurveCase { -33.0f, 10.0f, 0.3f, -32.85f },   // T + K / r
                                             CurveCase { -33.0f, 10.0f, 0.3f, -10.0f },
                                             CurveCase { -18.0f, 4.0f, 0.3f, -20.0f },
                                             CurveCase { -18.0f, 4.0f, 0.3f, 0.0f },
                                             CurveCase { -1.0f, 200.0f, 0.0f, -2.0f },
                                             CurveCase { -1.0f, 200.0f, 0.0f, 6.0f },
                                             CurveCase { -20.0f, 30.0f, 0.0f, 0.0f }));  // 30 is not replaced

TEST (Compressor, RatioAboveThirtyActsAsTwoHundred)
{
    auto run = [] (float ratio) {
        brumo::Compressor compressor;
        compressor.prepare (44100.0);
        compressor.settings = instantSettings (-10.0f, ratio, 0.0f);
        auto buffer = constant (1, 8, 1.0f);
        compressor.process (buffer);
        return buffer.getSample (0, 7);
    };
    EXPECT_EQ (run (31.0f), run (200.0f));
    EXPECT_NE (run (30.0f), run (31.0f));
    // 0 dB in, -10 + 10 / 200 dB wanted.
    EXPECT_NEAR (run (31.0f), dbToGain (1.0 - 9.95) * dbToGain (1.0), 1.0e-5);
}

TEST (Compressor, SignedChannelMeanIsTheDetector)
{
    brumo::Compressor compressor;
    compressor.prepare (48000.0);
    compressor.settings = instantSettings (-30.0f, 10.0f, 0.0f);

    // Right is left negated: the mean is 0, so a loud block passes at the rest gain.
    juce::AudioBuffer<float> buffer (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        const float x = 0.9f * std::sin (0.3f * static_cast<float> (i));
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, -x);
    }
    juce::AudioBuffer<float> original;
    original.makeCopyOf (buffer);
    compressor.process (buffer);

    EXPECT_EQ (compressor.getGainReduction(), 0.0f);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR (buffer.getSample (0, i), original.getSample (0, i) * restGain, 1.0e-6) << i;

    // A mean of exactly 0.001 (-60 dB) sits on the detector's floor: no reduction even
    // with the threshold far below it.
    compressor.settings = instantSettings (-80.0f, 10.0f, 0.0f);
    auto quiet = constant (1, 4, 0.001f);
    compressor.process (quiet);
    EXPECT_NEAR (compressor.getGainReduction(), 18.0f, 1.0e-4);  // -60 in, -78 wanted
}

TEST (Compressor, AttackAndReleaseFollowTheirTimeConstants)
{
    constexpr double fs = 48000.0;
    brumo::Compressor compressor;
    compressor.prepare (fs);
    compressor.settings = instantSettings (-20.0f, 4.0f, 0.0f);
    compressor.settings.attackMs = 1.0f;
    compressor.settings.releaseMs = 80.0f;

    // 0 dB in: target reduction 20 - 20 / 4 = 15 dB. After n samples of attack the
    // reduction is 15 (1 - a^n) with a = exp(-1 / (0.001 fs)).
    const double attack = std::exp (-1.0 / (0.001 * fs));
    auto loud = constant (1, 48, 1.0f);
    compressor.process (loud);
    EXPECT_NEAR (compressor.getGainReduction(), 15.0 * (1.0 - std::pow (attack, 48.0)), 1.0e-3);

    auto settle = constant (1, 4800, 1.0f);
    compressor.process (settle);
    EXPECT_NEAR (compressor.getGainReduction(), 15.0, 1.0e-3);

    // Silence: target 0, release with exp(-1 / 3840) per sample.
    const double release = std::exp (-1.0 / (0.08 * fs));
    auto silence = constant (1, 3840, 0.0f);
    compressor.process (silence);
    EXPECT_NEAR (compressor.getGainReduction(), 15.0 * std::pow (release, 3840.0), 5.0e-3);  // 1/e of the way
}

TEST (Compressor, LimiterSettlesAtNineteenPointNineDecibels)
{
    brumo::Compressor limiter;
    limiter.prepare (44100.0);
    limiter.settings = instantSettings (-1.0f, 31.0f, 0.0f);
    limiter.settings.attackMs = 2.4f;
    limiter.settings.releaseMs = 80.0f;
    limiter.settings.makeupGain = 2.2387211f;

    const float amplitude = static_cast<float> (dbToGain (19.0));
    auto buffer = constant (2, 44100, amplitude);
    limiter.process (buffer);

    // Static output -1 + 20 / 200 = -0.9 dB, so 19.9 dB of reduction.
    EXPECT_NEAR (limiter.getGainReduction(), 19.9, 1.0e-3);
    EXPECT_NEAR (buffer.getSample (0, 44099),
                 amplitude * dbToGain (1.0 - 19.9) * dbToGain (1.0) * 2.2387211,
                 1.0e-4 * amplitude);
}

TEST (Compressor, RestGainMakeUpAndMix)
{
    struct Case
    {
        float makeup, mix;
    };
    for (const auto c : { Case { 1.0f, 1.0f }, Case { 1.3645831f, 0.5f }, Case { 2.0f, 0.0f }, Case { 1.5488166f, 1.0f } })
    {
        brumo::Compressor compressor;
        compressor.prepare (48000.0);
        compressor.settings = instantSettings (-33.0f, 10.0f, 0.3f);
        compressor.settings.makeupGain = c.makeup;
        compressor.settings.mix = c.mix;

        juce::AudioBuffer<float> buffer (2, 32);
        for (int i = 0; i < 32; ++i)
        {
            buffer.setSample (0, i, 0.004f * std::sin (0.2f * static_cast<float> (i)));
            buffer.setSample (1, i, 0.003f * std::cos (0.2f * static_cast<float> (i)));
        }
        juce::AudioBuffer<float> original;
        original.makeCopyOf (buffer);
        compressor.process (buffer);

        // Expander at rest (ratio 1, threshold 0 dB): both reductions stay exactly 0.
        EXPECT_EQ (compressor.getGainReduction(), 0.0f);
        EXPECT_EQ (compressor.getExpanderReduction(), 0.0f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 32; ++i)
            {
                const double x = original.getSample (ch, i);
                const double expected = x * restGain * c.makeup * c.mix + (1.0 - c.mix) * x;
                if (c.mix == 0.0f)
                    EXPECT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
                else
                    EXPECT_NEAR (buffer.getSample (ch, i), expected, 1.0e-8);
            }
    }
}

TEST (Compressor, ExpanderPullsDownBelowItsThreshold)
{
    brumo::Compressor compressor;
    compressor.prepare (48000.0);
    compressor.settings.expanderThreshold = -40.0f;
    compressor.settings.expanderRatio = 2.0f;

    // -50 dB in: expanded to -60, so 10 dB of expander reduction.
    auto buffer = constant (1, 4, static_cast<float> (dbToGain (-50.0)));
    compressor.process (buffer);
    EXPECT_NEAR (compressor.getExpanderReduction(), 10.0f, 1.0e-4);
    EXPECT_NEAR (buffer.getSample (0, 3), dbToGain (-50.0) * dbToGain (1.0 - 10.0) * dbToGain (1.0), 1.0e-8);

    // Ratio 9 acts as 100: -41 dB in is pulled down by 99 dB.
    compressor.settings.expanderRatio = 9.0f;
    auto nearThreshold = constant (1, 4, static_cast<float> (dbToGain (-41.0)));
    compressor.process (nearThreshold);
    EXPECT_NEAR (compressor.getExpanderReduction(), 99.0f, 1.0e-3);
}

TEST (Compressor, RecoversFromAnInfiniteBlock)
{
    brumo::Compressor compressor;
    compressor.prepare (48000.0);
    compressor.settings = instantSettings (-20.0f, 4.0f, 0.0f);
    compressor.settings.releaseMs = 80.0f;

    auto bad = constant (2, 8, std::numeric_limits<float>::infinity());
    compressor.process (bad);
    EXPECT_TRUE (std::isfinite (compressor.getGainReduction()));
    EXPECT_TRUE (std::isfinite (compressor.getExpanderReduction()));

    auto good = constant (2, 8, 0.01f);
    compressor.process (good);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (good.getSample (0, i), 0.01 * restGain, 1.0e-6);
}
} // namespace
