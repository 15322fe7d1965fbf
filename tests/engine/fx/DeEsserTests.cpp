/*
 * Tests AdaptiveOneKnobDeEsser through its registered JUCE self-test, its fastArctangent
 * approximation, and the gain reduction and sibilance meters it publishes per band and channel for
 * controlled sine and noise inputs. Helpers build sines, feed buffers in fixed-length blocks that
 * alias the source memory, and compute a peaking-filter magnitude and a truncated arctangent
 * series in double precision as independent expectations. Other tests cover amount clamping, zero
 * amount as a bypass, the channel-mean reduction applied to all channels, release on silence,
 * short blocks, and allocation-free processing on odd block shapes.
 */
#include "engine/fx/AdaptiveOneKnobDeEsser.h"
#include "engine/fx/AdaptiveOneKnobDeEsserTest.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/BitIdentical.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
using brumo::AdaptiveOneKnobDeEsser;

constexpr double fs = 44100.0;
constexpr int blockSize = 512;

juce::AudioBuffer<float> sine (int numChannels, int numSamples, double frequency, float amplitude, double rate = fs)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate)));
    return buffer;
}

// Runs the buffer through the de-esser in consecutive blocks of the given length.
void processInBlocks (AdaptiveOneKnobDeEsser& deEsser, juce::AudioBuffer<float>& buffer, int length)
{
    // The last block is shorter when the length does not divide the buffer; each block wraps the
    // buffer's own channel pointers, so the de-esser writes straight into the buffer.
    for (int start = 0; start < buffer.getNumSamples(); start += length)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        std::min (length, buffer.getNumSamples() - start));
        deEsser.process (block);
    }
}

double db (double ratio) { return 20.0 * std::log10 (ratio); }

// Magnitude of the audio-cookbook peaking filter, evaluated directly in double precision.
double peakMagnitude (double f0, double q, double gainDb, double f, double rate)
{
    // A = 10^(gain/40); at 0 dB A = 1, the numerator equals the denominator, and the magnitude is
    // 1 at every frequency.
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w0 = juce::MathConstants<double>::twoPi * f0 / rate;
    const double alpha = std::sin (w0) / (2.0 * q);
    // e^(-iω) at the frequency being measured.
    const std::complex<double> z1 = std::polar (1.0, -juce::MathConstants<double>::twoPi * f / rate);
    const auto z2 = z1 * z1;
    const auto num = (1.0 + alpha * a) - 2.0 * std::cos (w0) * z1 + (1.0 - alpha * a) * z2;
    const auto den = (1.0 + alpha / a) - 2.0 * std::cos (w0) * z1 + (1.0 - alpha / a) * z2;
    return std::abs (num / den);
}

// x - x^3/3 + x^5/5 - x^7/7, folded through pi/2 - f(1/x) above 1.
double seriesArctangent (double x)
{
    // Above 1 the series runs on 1/|x| and is folded as pi/2 minus it with the sign of x; at x = 1
    // the series gives 1 - 1/3 + 1/5 - 1/7 = 0.7238, and just above 1 the folded branch gives
    // about pi/2 - 0.7238 = 0.847.
    if (std::abs (x) <= 1.0)
        return x - std::pow (x, 3) / 3.0 + std::pow (x, 5) / 5.0 - std::pow (x, 7) / 7.0;
    return std::copysign (juce::MathConstants<double>::halfPi - seriesArctangent (1.0 / std::abs (x)), x);
}

// Captures the self-test's results and log lines.
class CapturingRunner : public juce::UnitTestRunner
{
public:
    // Filled by logMessage with every line the runner logs.
    juce::StringArray log;

protected:
    void logMessage (const juce::String& message) override { log.add (message); }
};

// The expected texts hold non-ASCII characters, so they are decoded as UTF-8 to compare with
// juce::String.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
} // namespace

TEST (DeEsserSelfTest, RunsAsRegisteredWithOnlyTheTwoTenDbExpectationsFailing)
{
    juce::UnitTest* selfTest = nullptr;
    // Finds the registered test by category and name; if several match, the last one is kept.
    for (auto* test : juce::UnitTest::getTestsInCategory ("DSP"))
        if (test->getName() == "AdaptiveOneKnobDeEsser")
            selfTest = test;
    ASSERT_NE (selfTest, nullptr);
    // The found test must also be the de-esser's self-test class.
    EXPECT_NE (dynamic_cast<brumo::AdaptiveOneKnobDeEsserTest*> (selfTest), nullptr);

    CapturingRunner runner;
    // Failures are recorded instead of asserting, so the run goes on through every subcategory.
    runner.setAssertOnFailure (false);
    runner.runTests ({ selfTest }, 20240611);

    const char* titles[] = { "Construction et initialisation", "Latence nulle confirmée",
                             "Pink noise - aucune réduction attendue", "Sibilantes synthétiques - réduction ≥ 10dB",
                             "Performance CPU et mémoire", "Stabilité des paramètres", "Reconstruction du signal",
                             "Thread safety" };
    // Expected pass counts per subcategory, in the order of the titles.
    const int passes[] = { 5, 2, 2, 1, 2, 2, 1, 2 };

    ASSERT_EQ (runner.getNumResults(), 8);
    for (int i = 0; i < 8; ++i)
    {
        const auto* result = runner.getResult (i);
        EXPECT_EQ (result->unitTestName, "AdaptiveOneKnobDeEsser");
        EXPECT_EQ (result->subcategoryName, utf8 (titles[i]));
        EXPECT_EQ (result->passes, passes[i]) << titles[i];
        // Only the fourth subcategory fails, exactly twice.
        EXPECT_EQ (result->failures, i == 3 ? 2 : 0) << titles[i];
    }

    // The two failures are the 10 dB expectations, with the measured change near -8.9 dB.
    const auto& failures = runner.getResult (3)->messages;
    ASSERT_EQ (failures.size(), 2);
    const auto prefix = utf8 ("!!! Test 1 failed: Sibilance synthétique: réduction ≥ 10dB (actuel: ");
    ASSERT_TRUE (failures[0].startsWith (prefix)) << failures[0];
    EXPECT_TRUE (failures[0].endsWith ("dB)"));
    // The number after the prefix is parsed and reused below, formatted to two decimals, to find
    // the matching log line.
    const double measured = failures[0].fromFirstOccurrenceOf (prefix, false, false).getDoubleValue();
    EXPECT_NEAR (measured, -8.9, 0.15);
    EXPECT_EQ (failures[1], utf8 ("!!! Test 2 failed: GainReduction reporté ≥ 10dB"));

    bool sawSibilanceLog = false, sawNoiseLog = false, sawPerformanceLog = false, sawReconstructionLog = false;
    for (const auto& line : runner.log)
    {
        // Each flag becomes true once any log line matches and stays true.
        sawSibilanceLog |= line.startsWith (utf8 ("Sibilance test: Réduction mesurée=") + juce::String (measured, 2) + "dB, Index=");
        sawNoiseLog |= line == "Pink noise test: GR L=0.00dB, GR R=0.00dB";
        sawPerformanceLog |= line.startsWith ("Performance: ") && line.contains (utf8 ("x temps réel (")) && line.endsWith ("ms)");
        sawReconstructionLog |= line == utf8 ("Reconstruction: différence moyenne = 0.000%");
    }
    EXPECT_TRUE (sawSibilanceLog);
    EXPECT_TRUE (sawNoiseLog);
    EXPECT_TRUE (sawPerformanceLog);
    EXPECT_TRUE (sawReconstructionLog);
}

TEST (DeEsser, FastArctangentIsTheSeventhOrderSeriesFoldedAboveOne)
{
    // Compared in double with the series helper within 2e-6, on both sides of 1 and far above it.
    for (const double x : { 0.0, 0.25, 0.5, -0.75, 1.0, 1.0001, -1.0001, 2.0, -7.5, 1000.0 })
        EXPECT_NEAR (AdaptiveOneKnobDeEsser::fastArctangent (static_cast<float> (x)), seriesArctangent (x), 2.0e-6) << x;

    // Not the true arctangent: it steps where the argument crosses 1.
    EXPECT_NEAR (AdaptiveOneKnobDeEsser::fastArctangent (1.0f), 0.7238095, 1.0e-6);
    EXPECT_NEAR (AdaptiveOneKnobDeEsser::fastArctangent (1.0001f), 0.847, 0.001);
}

// A steady sine at the upper band's centre passes its detector at unit gain, so its band
// level is known exactly; the reported reduction then follows the curve.
TEST (DeEsser, ReductionFollowsTheCurveForBandLevels)
{
    struct Row
    {
        double bandLevelDb, targetAtFullAmount;
    };
    // Band level in dB and the reduction expected at full amount.
    const Row rows[] = { { -39.99, -7.48 }, { -30.0, -10.74 }, { -20.0, -13.51 }, { -10.0, -15.54 }, { 0.0, -18.96 } };

    for (const float amount : { 1.0f, 0.5f })
        for (const auto& row : rows)
        {
            AdaptiveOneKnobDeEsser deEsser;
            deEsser.prepare (fs, blockSize, 2);
            deEsser.setAmount (amount);

            // A sine's RMS is amplitude / √2, so an amplitude of √2·10^(L/20) gives band level L
            // dB; -20 dB needs about 0.1414.
            const float amplitude = static_cast<float> (std::sqrt (2.0) * std::pow (10.0, row.bandLevelDb / 20.0));
            auto signal = sine (2, 12 * blockSize, 8300.0, amplitude);
            processInBlocks (deEsser, signal, blockSize);

            // The expected reduction scales with the amount; at 0.5 and -20 dB it is 0.5 × -13.51
            // = -6.755 dB.
            for (int c = 0; c < 2; ++c)
                EXPECT_NEAR (deEsser.gainReductionDb[0][(size_t) c].load(), amount * row.targetAtFullAmount, 0.02)
                    << "amount " << amount << ", level " << row.bandLevelDb << ", channel " << c;
        }
}

TEST (DeEsser, NothingBelowMinus40DbOrWithoutDominanceOverTheBody)
{
    struct Case
    {
        const char* name;
        float sibilantAmplitude, bodyAmplitude;
    };
    // -41 dB band level; and a loud sibilant band only 4 times the body band's level.
    const Case cases[] = { { "quiet", static_cast<float> (std::sqrt (2.0) * std::pow (10.0, -41.0 / 20.0)), 0.0f },
                           { "body", 0.2f, 0.05f } };

    for (const auto& testCase : cases)
    {
        AdaptiveOneKnobDeEsser deEsser;
        deEsser.prepare (fs, blockSize, 1);
        deEsser.setAmount (1.0f);

        // The sibilant sine and a 300 Hz body sine are summed on one channel.
        auto signal = sine (1, 8 * blockSize, 8300.0, testCase.sibilantAmplitude);
        auto body = sine (1, 8 * blockSize, 300.0, testCase.bodyAmplitude);
        signal.addFrom (0, 0, body, 0, 0, signal.getNumSamples());
        processInBlocks (deEsser, signal, blockSize);

        // Neither band may report any reduction.
        EXPECT_EQ (deEsser.gainReductionDb[0][0].load(), 0.0f) << testCase.name;
        EXPECT_EQ (deEsser.gainReductionDb[1][0].load(), 0.0f) << testCase.name;
    }
}

TEST (DeEsser, EightKilohertzSineIsCutAsTheFiguresSay)
{
    AdaptiveOneKnobDeEsser deEsser;
    deEsser.prepare (fs, blockSize, 2);
    deEsser.setAmount (0.5f);

    // 10^-0.6 gives an amplitude of about 0.251.
    const float amplitude = std::pow (10.0f, -0.6f);
    auto signal = sine (2, 2205, 8000.0, amplitude);
    const auto input = signal;

    // The targets are reached within the first block.
    juce::AudioBuffer<float> first (signal.getArrayOfWritePointers(), 2, 0, blockSize);
    // The first 512 samples only, aliasing the signal buffer.
    deEsser.process (first);
    EXPECT_NEAR (deEsser.gainReductionDb[0][0].load(), -7.3, 0.1);
    EXPECT_NEAR (deEsser.gainReductionDb[1][0].load(), -6.6, 0.1);

    // The remaining 1693 samples, run as 512, 512, 512 and 157.
    juce::AudioBuffer<float> rest (signal.getArrayOfWritePointers(), 2, blockSize, 2205 - blockSize);
    processInBlocks (deEsser, rest, blockSize);

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_NEAR (deEsser.gainReductionDb[0][(size_t) c].load(), -7.3, 0.1);
        EXPECT_NEAR (deEsser.gainReductionDb[1][(size_t) c].load(), -6.6, 0.1);
        EXPECT_NEAR (deEsser.sibilanceIndex[0][(size_t) c].load(), 60.0, 3.0);
        // The RMS change over all 2205 samples, the first block included.
        EXPECT_NEAR (db (signal.getRMSLevel (c, 0, 2205) / input.getRMSLevel (c, 0, 2205)), -8.9, 0.1);
    }
}

TEST (DeEsser, NoiseWithA4kHzToneReducesNothing)
{
    AdaptiveOneKnobDeEsser deEsser;
    deEsser.prepare (fs, blockSize, 2);
    deEsser.setAmount (0.5f);

    juce::Random random (7);
    // The tone plus uniform noise within ±0.1.
    auto signal = sine (2, 4 * blockSize, 4000.0, 0.1f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            signal.addSample (c, i, random.nextFloat() * 0.2f - 0.1f);

    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        // Four full 512-sample blocks, and the meters are checked after each one.
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, blockSize);
        deEsser.process (block);
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ (deEsser.gainReductionDb[0][(size_t) c].load(), 0.0f);
            EXPECT_EQ (deEsser.gainReductionDb[1][(size_t) c].load(), 0.0f);
            EXPECT_NEAR (deEsser.sibilanceIndex[0][(size_t) c].load(), 6.0, 2.5);
            EXPECT_NEAR (deEsser.sibilanceIndex[1][(size_t) c].load(), 12.0, 3.0);
        }
    }
}

TEST (DeEsser, AmountZeroOrBelowLeavesBlockAndMetersUntouched)
{
    for (const float amount : { 0.0f, -0.2f })
    {
        AdaptiveOneKnobDeEsser deEsser;
        deEsser.prepare (fs, blockSize, 2);
        // Primed at full amount, so the meters hold non-zero values before the bypass.
        deEsser.setAmount (1.0f);
        auto sibilant = sine (2, blockSize, 8000.0, 0.25f);
        deEsser.process (sibilant);
        const float reduction = deEsser.gainReductionDb[0][0].load();
        const float index = deEsser.sibilanceIndex[1][1].load();
        // Makes sure there is a reduction to freeze.
        ASSERT_LT (reduction, -1.0f);

        deEsser.setAmount (amount);
        auto block = sine (2, blockSize, 8000.0, 0.25f);
        const auto original = block;
        deEsser.process (block);

        // At zero or negative amount the audio is untouched and both meters keep their earlier
        // readings.
        EXPECT_TRUE (aurelo::test::bitIdentical (block, original));
        EXPECT_EQ (deEsser.gainReductionDb[0][0].load(), reduction);
        EXPECT_EQ (deEsser.sibilanceIndex[1][1].load(), index);
    }
}

TEST (DeEsser, AmountAboveOneActsAsOne)
{
    AdaptiveOneKnobDeEsser clamped, full;
    for (auto* deEsser : { &clamped, &full })
        deEsser->prepare (fs, blockSize, 2);
    // 1.7 is stored as 1.0.
    clamped.setAmount (1.7f);
    full.setAmount (1.0f);
    EXPECT_EQ (clamped.getAmount(), 1.0f);

    auto a = sine (2, 4 * blockSize, 7000.0, 0.3f);
    auto b = a;
    processInBlocks (clamped, a, blockSize);
    processInBlocks (full, b, blockSize);
    EXPECT_TRUE (aurelo::test::bitIdentical (a, b));
}

// Both channels get the mean reduction: a quiet right channel is cut as much as the
// sibilant left one, by exactly the two bells' response.
TEST (DeEsser, BellsApplyTheChannelMeanToEveryChannel)
{
    AdaptiveOneKnobDeEsser deEsser;
    deEsser.prepare (fs, blockSize, 2);
    deEsser.setAmount (0.5f);

    auto signal = sine (2, 20 * blockSize, 8000.0, 0.25f);
    // The right channel drops to 0.005 amplitude, about -49 dB band level.
    signal.applyGain (1, 0, signal.getNumSamples(), 0.02f); // band level below -40 dB
    const auto input = signal;
    processInBlocks (deEsser, signal, blockSize);

    EXPECT_EQ (deEsser.gainReductionDb[0][1].load(), 0.0f);
    // Half the left channel's reduction equals the mean of the left reading and the right's zero,
    // for each band.
    const double upperDb = 0.5 * deEsser.gainReductionDb[0][0].load();
    const double lowerDb = 0.5 * deEsser.gainReductionDb[1][0].load();
    const double expected = db (peakMagnitude (8300.0, 0.9, upperDb, 8000.0, fs) * peakMagnitude (4200.0, 1.1, lowerDb, 8000.0, fs));

    // Steady state: the coefficients have not changed for many blocks.
    const int start = 19 * blockSize;
    // Measured over the last block, 19 × 512 samples in.
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR (db (signal.getRMSLevel (c, start, blockSize) / input.getRMSLevel (c, start, blockSize)), expected, 0.02) << c;
}

TEST (DeEsser, ReleaseFallsByTheBlockFactorOnSilence)
{
    AdaptiveOneKnobDeEsser deEsser;
    deEsser.prepare (fs, blockSize, 2);
    deEsser.setAmount (1.0f);
    auto sibilant = sine (2, 4 * blockSize, 8000.0, 0.25f);
    processInBlocks (deEsser, sibilant, blockSize);

    // A 30 ms release over 512-sample blocks: exp(-512 / 1323).
    const double perBlock = std::exp (-blockSize / (fs * 0.03)); // 0.679
    juce::AudioBuffer<float> silence (2, blockSize);
    float previous = deEsser.gainReductionDb[0][0].load();
    ASSERT_LT (previous, -10.0f);

    // The detector filters ring into the first silent block; from the second on the
    // bands are silent.
    silence.clear();
    // This first silent block is processed but left out of the ratio check.
    deEsser.process (silence);
    previous = deEsser.gainReductionDb[0][0].load();
    for (int block = 0; block < 5; ++block)
    {
        silence.clear();
        deEsser.process (silence);
        const float now = deEsser.gainReductionDb[0][0].load();
        // Successive readings must shrink by the block factor while both sibilance indices read
        // zero.
        EXPECT_NEAR (now / previous, perBlock, 1.0e-4);
        EXPECT_EQ (deEsser.sibilanceIndex[0][0].load(), 0.0f);
        EXPECT_EQ (deEsser.sibilanceIndex[1][1].load(), 0.0f);
        previous = now;
    }

    // Reset zeroes every meter for both bands and channels.
    deEsser.reset();
    for (int b = 0; b < 2; ++b)
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ (deEsser.gainReductionDb[(size_t) b][(size_t) c].load(), 0.0f);
            EXPECT_EQ (deEsser.sibilanceIndex[(size_t) b][(size_t) c].load(), 0.0f);
        }
}

// Levels are taken over each block alone, so blocks shorter than the prepared maximum
// read the same level as full ones.
TEST (DeEsser, ShortBlocksReadTrueLevels)
{
    float reductions[2] {};
    // Full 512-sample blocks, then 256-sample blocks on a separate de-esser.
    const int lengths[] = { blockSize, blockSize / 2 };
    for (int i = 0; i < 2; ++i)
    {
        AdaptiveOneKnobDeEsser deEsser;
        deEsser.prepare (fs, blockSize, 1);
        deEsser.setAmount (1.0f);
        auto signal = sine (1, 16 * blockSize, 8300.0, 0.05f);
        processInBlocks (deEsser, signal, lengths[i]);
        reductions[i] = deEsser.gainReductionDb[0][0].load();
    }
    EXPECT_LT (reductions[0], -5.0f);
    // The half-length run must reach the same reduction within 0.02 dB.
    EXPECT_NEAR (reductions[1], reductions[0], 0.02);
}

TEST (DeEsser, ProcessingAllocatesNothingAndStaysFinite)
{
    AdaptiveOneKnobDeEsser deEsser;
    // Prepared for 256 samples and two channels at 48 kHz.
    deEsser.prepare (48000.0, 256, 2);
    deEsser.setAmount (1.0f);

    // Includes a block longer than prepared, a short one and one with an extra channel.
    const auto longSource = sine (2, 1000, 8000.0, 0.9f);
    const auto shortSource = sine (2, 17, 6000.0, 0.9f);
    const auto wideSource = sine (3, 256, 9000.0, 0.9f);
    juce::AudioBuffer<float> longBlock (longSource), shortBlock (shortSource), wide (wideSource);
    {
        aurelo::test::AllocationGuard guard;
        for (int i = 0; i < 10; ++i)
        {
            // Each round refills the inputs, so every round processes the same loud sines.
            for (int c = 0; c < 3; ++c)
            {
                if (c < 2)
                {
                    longBlock.copyFrom (c, 0, longSource, c, 0, longSource.getNumSamples());
                    shortBlock.copyFrom (c, 0, shortSource, c, 0, shortSource.getNumSamples());
                }
                wide.copyFrom (c, 0, wideSource, c, 0, wideSource.getNumSamples());
            }
            deEsser.process (longBlock);
            deEsser.process (shortBlock);
            // Three channels against two prepared.
            deEsser.process (wide);
        }
    }
    for (auto* buffer : { &longBlock, &shortBlock, &wide })
        for (int c = 0; c < buffer->getNumChannels(); ++c)
            for (int i = 0; i < buffer->getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer->getSample (c, i)));
    // After all rounds the upper band still reports more than 10 dB of reduction.
    EXPECT_LT (deEsser.gainReductionDb[0][0].load(), -10.0f);
}
