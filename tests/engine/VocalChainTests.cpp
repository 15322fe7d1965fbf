/*
 * Checks the processor's vocal chain against references computed independently of it. Cookbook
 * biquads in double precision give the expected filter responses, and designOf reads back the
 * coefficients each live filter actually uses; quietChainGain and fixedFiltersMagnitude give a
 * closed-form output level for a quiet sine. The VocalChain fixture turns every colouring section
 * off in SetUp, then each test sets plain parameter values, calls prepare (which records the rate
 * and block size that sineOutputAmplitude needs) and feeds blocks through process. Other tests
 * cover bypass, mono layouts, tail counters, release and re-prepare, retuning during a block,
 * allocation, and non-finite or overflowing input.
 */
#include "engine/parameters/ParameterIds.h"
#include "engine/PluginProcessor.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ProcessorState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <limits>
#include <thread>
#include <utility>

namespace
{
namespace id = brumo::ParameterIds;
constexpr double pi = 3.14159265358979323846;

// ---------------------------------------------------------------------------
// Textbook (RBJ cookbook) biquads in double precision, independent of the code under test.
struct Biquad
{
    // Unnormalised coefficients of H(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2); a0
    // is kept so cookbook formulas can be stored without dividing.
    double b0, b1, b2, a0, a1, a2;

    // Evaluates H on the unit circle: z1 is e^(-jw) with w = 2 pi f / fs, so z1 and z2 stand for
    // z^-1 and z^-2, and the modulus of the ratio is the linear gain. For example f = fs / 4 gives
    // z1 = -j and z2 = -1.
    double magnitude (double frequency, double sampleRate) const
    {
        const auto z1 = std::polar (1.0, -2.0 * pi * frequency / sampleRate);
        const auto z2 = z1 * z1;
        return std::abs ((b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2));
    }
};

Biquad cookbookLowPass (double fs, double f, double q)
{
    // alpha = sin(w) / (2q) sets the bandwidth; with q = sqrt(0.5) the response is maximally flat
    // and falls to sqrt(0.5) (-3 dB) exactly at f, which the telephone test checks.
    const double w = 2.0 * pi * f / fs, c = std::cos (w), alpha = std::sin (w) / (2.0 * q);
    return { (1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha };
}

Biquad cookbookHighPass (double fs, double f, double q)
{
    const double w = 2.0 * pi * f / fs, c = std::cos (w), alpha = std::sin (w) / (2.0 * q);
    return { (1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha };
}

Biquad cookbookPeak (double fs, double f, double q, double gain)
{
    // gain is a linear factor and a = sqrt(gain) is split between numerator and denominator; at z
    // = 1 both sum to 2 - 2c, so the gain is 1 at DC and exactly `gain` at f.
    const double a = std::sqrt (gain), w = 2.0 * pi * f / fs, c = std::cos (w), alpha = std::sin (w) / (2.0 * q);
    return { 1.0 + alpha * a, -2.0 * c, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * c, 1.0 - alpha / a };
}

Biquad cookbookLowShelf (double fs, double f, double q, double gain)
{
    const double a = std::sqrt (gain), w = 2.0 * pi * f / fs, c = std::cos (w);
    // Here a = sqrt(gain) and this term is 2 sqrt(a) alpha. At z = 1 the numerator sums to 4a^2(1
    // - c) and the denominator to 4(1 - c), so the DC gain is a^2 = gain; at the corner it is
    // sqrt(gain), e.g. 2.5 gives about 1.58.
    const double twoRootAAlpha = std::sin (w) * std::sqrt (a) / q;
    return { a * ((a + 1.0) - (a - 1.0) * c + twoRootAAlpha),
             2.0 * a * ((a - 1.0) - (a + 1.0) * c),
             a * ((a + 1.0) - (a - 1.0) * c - twoRootAAlpha),
             (a + 1.0) + (a - 1.0) * c + twoRootAAlpha,
             -2.0 * ((a - 1.0) + (a + 1.0) * c),
             (a + 1.0) + (a - 1.0) * c - twoRootAAlpha };
}

// The coefficient set a filter actually runs with.
Biquad designOf (const brumo::PluginProcessor::IirFilter& filter)
{
    // JUCE stores a second-order filter as five values already divided by a0 (b0, b1, b2, a1, a2),
    // so a0 is rebuilt as 1; the order check confirms that five-value layout.
    const float* c = filter.state->getRawCoefficients();
    EXPECT_EQ (filter.state->getFilterOrder(), 2u);
    return { c[0], c[1], c[2], 1.0, c[3], c[4] };
}

bool isStable (const Biquad& d)
{
    // Both poles inside the unit circle (Jury's conditions for a monic quadratic).
    const double a1 = d.a1 / d.a0, a2 = d.a2 / d.a0;
    // For z^2 + a1 z + a2 the poles lie inside the unit circle exactly when both inequalities
    // hold. Example: a1 = -1.9, a2 = 0.91 gives 1.9 < 1.91, with complex poles of squared modulus
    // 0.91.
    return std::abs (a2) < 1.0 && std::abs (a1) < 1.0 + a2;
}

void expectSameResponse (const Biquad& actual, const Biquad& expected, double fs, const char* what)
{
    // Compares in decibels so errors weigh the same at any level; -400 dB is the floor for a zero
    // magnitude, which would otherwise give minus infinity.
    for (double f : { 20.0, 50.0, 90.0, 100.0, 200.0, 527.0, 700.0, 1000.0, 3900.0, 8000.0, 10000.0 })
    {
        // Frequencies close to Nyquist are skipped: at 16 kHz the limit is 7200 Hz, so 8000 and
        // 10000 Hz drop out.
        if (f >= 0.45 * fs)
            continue;
        // Single-precision coefficients cost a few hundredths of a dB far below 200 Hz at high rates.
        EXPECT_NEAR (juce::Decibels::gainToDecibels (actual.magnitude (f, fs), -400.0),
                     juce::Decibels::gainToDecibels (expected.magnitude (f, fs), -400.0),
                     f < 200.0 ? 0.1 : 0.01)
            << what << " at " << f << " Hz, fs " << fs;
    }
}

// ---------------------------------------------------------------------------
class VocalChain : public ::testing::Test
{
protected:
    // Band gains of 1 are unity factors and main 0 gives the chain's least processed setting, so
    // the fixed filters and the closed-form gain are the only colouring left.
    void SetUp() override
    {
        // Only the stages under test: every section that could colour the signal is off.
        set (id::fxSection, 0.0f);
        set (id::delaySection, 0.0f);
        set (id::reverbSection, 0.0f);
        set (id::eqSection, 0.0f);
        set (id::bypass, 0.0f);
        set (id::inputGain, 1.0f);
        set (id::outputGain, 1.0f);
        set (id::main, 0.0f);
        for (const auto* band : { &id::band1Gain, &id::band2Gain, &id::band3Gain })
            set (*band, 1.0f);
        set (id::telephone, 0.0f);
    }

    void set (const juce::String& parameterId, float plainValue)
    {
        // Takes the plain, unnormalised value; setPlain does the conversion to the parameter's
        // 0..1 range.
        aurelo::test::setPlain (processor, parameterId, plainValue);
    }

    void useLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        ASSERT_TRUE (processor.setBusesLayout (layout));
    }

    void prepare (double rate, int blockSize)
    {
        // sineOutputAmplitude reads both fields, so prepare must run before it; the host-side
        // details are set before prepareToPlay so the processor sees the same rate and size either
        // way.
        sampleRate = rate;
        maximumBlockSize = blockSize;
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    // Runs a sine of the given amplitude through the processor for `seconds`, block
    // by block, and returns the output's amplitude over its last tenth of a second.
    double sineOutputAmplitude (double frequency, double amplitude, double seconds, int channels = 2)
    {
        // At 48 kHz and 0.6 s, total is 28800 and tail 4800, so only the last 4800 output samples
        // are measured, after the filters and compressors have settled.
        const int total = static_cast<int> (seconds * sampleRate);
        const int tail = static_cast<int> (0.1 * sampleRate);
        double sumOfSquares = 0.0;
        juce::AudioBuffer<float> buffer (channels, maximumBlockSize);

        for (int start = 0; start < total; start += maximumBlockSize)
        {
            const int n = std::min (maximumBlockSize, total - start);
            // Shrinks the last, partial block without reallocating; the content is overwritten
            // anyway.
            buffer.setSize (channels, n, false, false, true);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, static_cast<float> (amplitude * std::sin (2.0 * pi * frequency * (start + i) / sampleRate)));
            process (buffer);
            for (int i = 0; i < n; ++i)
                if (start + i >= total - tail)
                    sumOfSquares += static_cast<double> (buffer.getSample (channels - 1, i)) * buffer.getSample (channels - 1, i);
        }
        // A sine of amplitude A has mean square A^2 / 2, so sqrt(2 * mean square) returns A; 0.1 s
        // of a 1000 Hz tone is exactly 100 cycles, so no partial cycle skews it.
        return std::sqrt (2.0 * sumOfSquares / tail);
    }

    brumo::PluginProcessor processor;
    double sampleRate = 0.0;
    int maximumBlockSize = 0;
};

// Gain of the whole chain on a signal below every threshold: each compressor at rest
// gives +2 dB and its make-up; "Comp" sets compressor 1's mix, 1 + main, the make-up
// curve and the boost above 0.86.
double quietChainGain (double comp)
{
    // rest is the +2 dB factor. Compressor 1 blends its wet path with the dry signal by comp, so
    // comp = 0 leaves it at exactly 1; makeUp runs from 1 at comp = 0 to its top value at comp =
    // 1.
    const double rest = std::pow (10.0, 2.0 / 20.0);
    const double compressor1 = comp * rest * 1.3645831 + (1.0 - comp);
    const double compressor2 = rest * 1.5488166;
    const double limiter = rest * 2.2387211;
    const double makeUp = 1.0 + (3.1622777 - 1.0) * std::pow (comp, 1.0 / 0.67833781);
    // The boost rises linearly in decibels from 0 at comp = 0.86 to (1 - 0.86) * 6 / 0.14 = 6 dB
    // at comp = 1.
    const double boost = comp >= 0.86 ? std::pow (10.0, (comp - 0.86) * 6.0 / 0.14 / 20.0) : 1.0;
    return std::pow (10.0, 3.0 / 20.0) * compressor1 * compressor2 * (1.0 + comp) * makeUp * limiter * boost
           * std::pow (10.0, -12.0 / 20.0);
}

double fixedFiltersMagnitude (double f, double fs)
{
    // The four fixed filters left in the chain with every section off; as magnitudes multiply,
    // their order does not matter here.
    return cookbookHighPass (fs, 90.0, std::sqrt (0.5)).magnitude (f, fs)
           * cookbookPeak (fs, 527.0, 0.45, std::pow (10.0, -2.5 / 20.0)).magnitude (f, fs)
           * cookbookPeak (fs, 10000.0, 1.5, std::pow (10.0, -1.0 / 20.0)).magnitude (f, fs)
           * cookbookHighPass (fs, 100.0, std::sqrt (0.5)).magnitude (f, fs);
}

TEST_F (VocalChain, QuietSignalGetsTheClosedFormGain)
{
    struct Case
    {
        float comp, inputGain, outputGain;
        bool mono;
    };
    // The third case's input and output gains cancel and its comp sits exactly at 0.86, where the
    // boost is still 1. The mono case comes last because the layout it sets stays for the rest of
    // the loop.
    for (const auto c : { Case { 0.0f, 1.0f, 1.0f, false }, Case { 0.5f, 1.0f, 1.0f, false }, Case { 0.86f, 0.5f, 2.0f, false },
                          Case { 1.0f, 1.0f, 1.0f, false }, Case { 1.0f, 1.0f, 0.5f, true } })
    {
        if (c.mono)
            useLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono());
        // Preparing again for each case resets the chain, so no case inherits the previous one's
        // filter or compressor state.
        prepare (48000.0, 480);
        set (id::main, c.comp);
        set (id::inputGain, c.inputGain);
        set (id::outputGain, c.outputGain);

        const double amplitude = 0.005;  // -46 dB: below compressor 1's knee after +3 dB
        const double measured = sineOutputAmplitude (1000.0, amplitude, 0.6, c.mono ? 1 : 2);
        const double expected = amplitude * c.inputGain * c.outputGain * quietChainGain (c.comp)
                                * fixedFiltersMagnitude (1000.0, 48000.0);
        // The whole chain must match the closed form to within 0.1% at 1000 Hz.
        EXPECT_NEAR (measured / expected, 1.0, 1.0e-3) << "Comp " << c.comp << (c.mono ? " mono" : "");
    }
}

TEST_F (VocalChain, BypassLeavesTheBlockAndTheMetersAlone)
{
    prepare (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    for (int i = 0; i < 256; ++i)
    {
        buffer.setSample (0, i, 0.3f * std::sin (0.05f * i));
        buffer.setSample (1, i, 0.2f * std::cos (0.07f * i));
    }
    juce::AudioBuffer<float> original;
    original.makeCopyOf (buffer);

    auto processed = original;
    process (processed);
    // A normal block first, so both meters hold non-zero readings that the bypassed block must not
    // change.
    const float inputReading = processor.inputLevel.rms.load();
    const float outputReading = processor.outputLevel.rms.load();
    EXPECT_GT (inputReading, 0.0f);
    EXPECT_GT (outputReading, 0.0f);

    set (id::bypass, 1.0f);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::multiply (buffer.getWritePointer (c), 3.0f, 256);
    original.makeCopyOf (buffer);
    process (buffer);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));
    EXPECT_EQ (processor.inputLevel.rms.load(), inputReading);
    EXPECT_EQ (processor.outputLevel.rms.load(), outputReading);
}

TEST_F (VocalChain, MonoInputIsCopiedToTheSecondOutputEvenWhenBypassed)
{
    useLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
    prepare (48000.0, 128);
    set (id::bypass, 1.0f);

    juce::AudioBuffer<float> buffer (2, 128);
    for (int i = 0; i < 128; ++i)
    {
        buffer.setSample (0, i, 0.1f * static_cast<float> (i % 7));
        // The second channel is pre-filled with -1 so a missing copy would show as a mismatch.
        buffer.setSample (1, i, -1.0f);
    }
    process (buffer);
    for (int i = 0; i < 128; ++i)
    {
        ASSERT_EQ (buffer.getSample (0, i), 0.1f * static_cast<float> (i % 7));
        ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i));
    }
}

TEST_F (VocalChain, EqSwitchOffSkipsTheBands)
{
    prepare (48000.0, 512);
    const double flat = sineOutputAmplitude (700.0, 0.004, 0.5);
    for (const auto* band : { &id::band1Gain, &id::band2Gain, &id::band3Gain })
        set (*band, 4.0f);
    // Release and prepare restore the state the first run started from, so with the EQ section off
    // the second measurement can be compared for exact equality.
    processor.releaseResources();
    prepare (48000.0, 512);
    EXPECT_EQ (sineOutputAmplitude (700.0, 0.004, 0.5), flat);
}

TEST_F (VocalChain, EqBandsMatchTheCookbookAtTheirCentres)
{
    prepare (48000.0, 512);
    set (id::band1Gain, 2.5f);
    set (id::band2Gain, 0.4f);
    set (id::band3Gain, 5.0f);

    // Textbook peaks reach their gain factor exactly at the centre; the low shelf has
    // its full gain at DC and the square root of it (half the decibels) at its corner.
    EXPECT_NEAR (designOf (processor.eqMid).magnitude (700.0, 48000.0), 0.4, 1.0e-4);
    // The EQ section is off from SetUp, yet the band designs still follow the gain parameters.
    EXPECT_NEAR (designOf (processor.eqHigh).magnitude (3900.0, 48000.0), 5.0, 1.0e-3);
    EXPECT_NEAR (designOf (processor.eqLow).magnitude (100.0, 48000.0), std::sqrt (2.5), 1.0e-3);
    EXPECT_NEAR (designOf (processor.eqLow).magnitude (1.0, 48000.0), 2.5, 1.0e-3);

    expectSameResponse (designOf (processor.eqLow), cookbookLowShelf (48000.0, 100.0, 0.45, 2.5), 48000.0, "eqLow");
    expectSameResponse (designOf (processor.eqMid), cookbookPeak (48000.0, 700.0, 0.35, 0.4), 48000.0, "eqMid");
    expectSameResponse (designOf (processor.eqHigh), cookbookPeak (48000.0, 3900.0, 0.25, 5.0), 48000.0, "eqHigh");
}

TEST_F (VocalChain, TelephoneBandLimitsFollowTheKnob)
{
    prepare (48000.0, 512);
    struct Case
    {
        float telephone;
        double lowPass, highPass;
    };
    for (const auto c : { Case { 0.0f, 20000.0, 20.0 }, Case { 0.5f, 12935.0, 422.5 }, Case { 1.0f, 5870.0, 825.0 } })
    {
        // The cases fit straight lines: the low-pass corner goes 20000 - 14130 t and the high-pass
        // 20 + 805 t, e.g. t = 0.5 gives 12935 and 422.5 Hz.
        set (id::telephone, c.telephone);
        const auto lowPass = cookbookLowPass (48000.0, c.lowPass, std::sqrt (0.5));
        const auto highPass = cookbookHighPass (48000.0, c.highPass, std::sqrt (0.5));
        expectSameResponse (designOf (processor.telephoneLowPass.get<0>()), lowPass, 48000.0, "low-pass");
        expectSameResponse (designOf (processor.telephoneLowPass.get<3>()), lowPass, 48000.0, "low-pass stage 4");
        expectSameResponse (designOf (processor.telephoneHighPass.get<0>()), highPass, 48000.0, "high-pass");
        expectSameResponse (designOf (processor.telephoneHighPass.get<3>()), highPass, 48000.0, "high-pass stage 4");
        // Each cascaded stage carries the whole design, so a single stage is -3 dB at the corner.
        EXPECT_NEAR (designOf (processor.telephoneLowPass.get<2>()).magnitude (c.lowPass, 48000.0), std::sqrt (0.5), 1.0e-4);
    }
}

TEST_F (VocalChain, DesignsStayStableAtLowSampleRates)
{
    set (id::telephone, 0.0f);  // low-pass corner at 20 kHz
    for (const double rate : { 16000.0, 22050.0, 32000.0, 44100.0, 48000.0 })
    {
        prepare (rate, 256);
        for (const auto* filter : { &processor.highPass90, &processor.eqLow, &processor.eqMid, &processor.eqHigh,
                                    &processor.peak527Hz, &processor.peak10kHz, &processor.highPass100,
                                    &processor.telephoneLowPass.get<0>(), &processor.telephoneHighPass.get<0>() })
            EXPECT_TRUE (isStable (designOf (*filter))) << rate;

        // Above 40 kHz the 20 kHz corner is designed as asked; below, just under half the rate.
        const double corner = std::min (20000.0, 0.46 * rate);
        // At 16 kHz the corner is 0.46 * 16000 = 7360 Hz; at 44.1 and 48 kHz the 20 kHz limit
        // applies.
        expectSameResponse (designOf (processor.telephoneLowPass.get<1>()),
                            cookbookLowPass (rate, corner, std::sqrt (0.5)), rate, "telephone low-pass");
    }
}

TEST_F (VocalChain, RetunesBeforePreparationAt44100AndAgainAtTheRealRate)
{
    // No prepare has run yet, so the coefficients come from a design at 44100 Hz.
    set (id::band1Gain, 3.0f);
    expectSameResponse (designOf (processor.eqLow), cookbookLowShelf (44100.0, 100.0, 0.45, 3.0), 44100.0, "eqLow");

    prepare (44100.0, 512);
    prepare (96000.0, 512);
    expectSameResponse (designOf (processor.eqLow), cookbookLowShelf (96000.0, 100.0, 0.45, 3.0), 96000.0, "eqLow");
    expectSameResponse (designOf (processor.eqMid), cookbookPeak (96000.0, 700.0, 0.35, 1.0), 96000.0, "eqMid");
    expectSameResponse (designOf (processor.highPass90), cookbookHighPass (96000.0, 90.0, std::sqrt (0.5)), 96000.0, "hp90");
    expectSameResponse (designOf (processor.highPass100), cookbookHighPass (96000.0, 100.0, std::sqrt (0.5)), 96000.0, "hp100");
    expectSameResponse (designOf (processor.peak527Hz), cookbookPeak (96000.0, 527.0, 0.45, 0.74989421), 96000.0, "peak527");
    expectSameResponse (designOf (processor.peak10kHz), cookbookPeak (96000.0, 10000.0, 1.5, 0.89125094), 96000.0, "peak10k");
    expectSameResponse (designOf (processor.telephoneHighPass.get<2>()), cookbookHighPass (96000.0, 20.0, std::sqrt (0.5)),
                        96000.0, "telephone high-pass");

    // At 96 kHz the doubler tail is 0.25 s and the chorus and reverb tails 2 s; every counter
    // starts equal to its length, i.e. expired.
    EXPECT_EQ (processor.doublerTailLength, 24000);
    EXPECT_EQ (processor.chorusTailLength, 192000);
    EXPECT_EQ (processor.reverbTailLength, 192000);
    EXPECT_EQ (processor.doublerTailSamples, 24000);
    EXPECT_EQ (processor.chorusTailSamples, 192000);
    for (const int counter : processor.reverbTailSamples)
        EXPECT_EQ (counter, 192000);
}

TEST_F (VocalChain, RetuneArrivingDuringABlockWaitsForItsEnd)
{
    prepare (48000.0, 512);
    const auto before = designOf (processor.eqMid);

    std::thread changer;
    {
        // Holding the callback lock stands for a block in progress.
        const juce::ScopedLock blockInProgress (processor.getCallbackLock());
        // The parameter value changes at once, but the coefficient update waits for the callback
        // lock.
        changer = std::thread ([this] { set (id::band2Gain, 3.0f); });
        while (processor.band2Gain->get() != 3.0f)
            std::this_thread::yield();
        // Gives the listener time to reach and block on the lock, so the check below tests the
        // wait and not a listener that has not run yet.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));  // let the listener reach the lock
        EXPECT_EQ (designOf (processor.eqMid).magnitude (700.0, 48000.0), before.magnitude (700.0, 48000.0));
    }
    // Joined only after the lock is released, since the listener waits on that lock.
    changer.join();
    EXPECT_NEAR (designOf (processor.eqMid).magnitude (700.0, 48000.0), 3.0, 1.0e-3);
}

TEST_F (VocalChain, DoublerRunsOnForAQuarterSecondOnStereoOnly)
{
    prepare (48000.0, 512);
    set (id::fxSection, 1.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();

    // 12000 is 0.25 s at 48 kHz.
    EXPECT_EQ (processor.doublerTailSamples, 12000);  // starts expired
    set (id::doublerIntensity, 1.0f);
    process (buffer);
    EXPECT_EQ (processor.doublerTailSamples, 0);

    // At intensity 0 whole blocks are counted until 12000 samples are reached.
    set (id::doublerIntensity, 0.0f);
    // Each block adds 512: 23 blocks give 11776, still short of 12000, and the 24th gives 12288,
    // where counting stops.
    for (int block = 1; block <= 30; ++block)
    {
        process (buffer);
        EXPECT_EQ (processor.doublerTailSamples, std::min (block, 24) * 512) << block;
    }

    // Bypassed blocks move no counter.
    set (id::doublerIntensity, 1.0f);
    // Intensity 1 would reset the counter on a processed block, so an unchanged count shows the
    // bypassed block did not touch it.
    set (id::bypass, 1.0f);
    process (buffer);
    EXPECT_EQ (processor.doublerTailSamples, 24 * 512);
    set (id::bypass, 0.0f);

    // Effects off: neither run nor counted.
    set (id::doublerIntensity, 1.0f);
    set (id::fxSection, 0.0f);
    process (buffer);
    EXPECT_EQ (processor.doublerTailSamples, 24 * 512);
}

TEST_F (VocalChain, ReleaseKeepsTheCompressorsUntilTheNextPrepare)
{
    prepare (48000.0, 512);
    juce::AudioBuffer<float> loud (2, 512);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (loud.getWritePointer (c), 0.5f, 512);
    process (loud);
    // Constant 0.5 in both channels drives compressor 1 and the limiter into reduction.
    const float reduction = processor.compressor1.getGainReduction();
    const float limiting = processor.limiter.getGainReduction();
    ASSERT_GT (reduction, 0.0f);
    ASSERT_GT (limiting, 0.0f);

    // Release keeps the gain reduction but zeroes the meters; the next prepare clears the
    // reduction.
    processor.releaseResources();
    EXPECT_EQ (processor.compressor1.getGainReduction(), reduction);
    EXPECT_EQ (processor.limiter.getGainReduction(), limiting);
    EXPECT_EQ (processor.inputLevel.rms.load(), 0.0f);
    EXPECT_EQ (processor.outputLevel.rms.load(), 0.0f);

    prepare (48000.0, 512);
    EXPECT_EQ (processor.compressor1.getGainReduction(), 0.0f);
    EXPECT_EQ (processor.compressor2.getGainReduction(), 0.0f);
    EXPECT_EQ (processor.limiter.getGainReduction(), 0.0f);
}

// After a release, preparing again (at the same or another rate and block size) must
// leave no trace of what ran before: silence then comes out of every section exactly
// as it does from a new instance prepared the same way.
TEST_F (VocalChain, ReleaseAndPrepareLeaveNoStaleSignal)
{
    struct Case
    {
        double firstRate;
        int firstBlock;
        double secondRate;
        int secondBlock;
    };
    // Same rate and block size, another rate and a smaller block, and an odd block size of 100
    // moving to a higher rate.
    const Case cases[] = { { 48000.0, 512, 48000.0, 512 }, { 48000.0, 512, 44100.0, 256 }, { 44100.0, 100, 96000.0, 1024 } };

    // Every section on, every effect up.
    const std::pair<const juce::String*, float> everythingOn[] = {
        { &id::fxSection, 1.0f },         { &id::eqSection, 1.0f },       { &id::delaySection, 1.0f },
        { &id::reverbSection, 1.0f },     { &id::main, 1.0f },            { &id::deesserThreshold, 0.8f },
        { &id::drive, 0.6f },             { &id::telephone, 0.7f },       { &id::chorus, 0.8f },
        { &id::doublerIntensity, 0.9f },  { &id::delayMix, 0.8f },        { &id::delayFeedback, 0.9f },
        { &id::reverbEnableShort, 1.0f }, { &id::reverbGainShort, 1.0f }, { &id::reverbEnableSmall, 1.0f },
        { &id::reverbGainSmall, 1.0f },   { &id::reverbEnableBig, 1.0f }, { &id::reverbGainBig, 1.0f },
        { &id::reverbEnableLush, 1.0f },  { &id::reverbGainLush, 1.0f },  { &id::band1Gain, 3.0f },
        { &id::band3Gain, 3.0f },         { &id::airEqIntensity, 4.0f },
    };

    const auto run = [] (brumo::PluginProcessor& p, juce::AudioBuffer<float>& buffer) {
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    };
    const auto prepareProcessor = [] (brumo::PluginProcessor& p, double rate, int blockSize) {
        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.firstRate << "/" << c.firstBlock << " -> " << c.secondRate << "/" << c.secondBlock);

        brumo::PluginProcessor used;
        for (const auto& [parameterId, value] : everythingOn)
            aurelo::test::setPlain (used, *parameterId, value);
        prepareProcessor (used, c.firstRate, c.firstBlock);

        // Loud noise for half a second fills every delay line, reverb and filter.
        juce::Random random (11);
        juce::AudioBuffer<float> loud (2, c.firstBlock);
        // Whole blocks until 0.5 s is covered; noise spans [-0.8, 0.8).
        for (int start = 0; start < static_cast<int> (0.5 * c.firstRate); start += c.firstBlock)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < c.firstBlock; ++i)
                    loud.setSample (ch, i, 1.6f * (random.nextFloat() - 0.5f));
            run (used, loud);
        }
        // The filters that release leaves to the next prepare do hold a signal here.
        ASSERT_NE (used.telephoneLowPass.get<3>().memory[0][0], 0.0f);
        ASSERT_NE (used.telephoneHighPass.get<3>().memory[1][0], 0.0f);
        ASSERT_NE (used.highPass100.memory[0][0], 0.0f);

        used.releaseResources();
        prepareProcessor (used, c.secondRate, c.secondBlock);

        brumo::PluginProcessor fresh;
        // Copies normalised values index by index, so both instances run with identical settings.
        for (int i = 0; i < used.getParameters().size(); ++i)
            fresh.getParameters()[i]->setValueNotifyingHost (used.getParameters()[i]->getValue());
        prepareProcessor (fresh, c.secondRate, c.secondBlock);

        juce::AudioBuffer<float> afterRelease (2, c.secondBlock), fromFresh (2, c.secondBlock);
        // Silence for half a second from both; every sample must match bit for bit.
        for (int start = 0; start < static_cast<int> (0.5 * c.secondRate); start += c.secondBlock)
        {
            afterRelease.clear();
            fromFresh.clear();
            run (used, afterRelease);
            run (fresh, fromFresh);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < c.secondBlock; ++i)
                    ASSERT_EQ (afterRelease.getSample (ch, i), fromFresh.getSample (ch, i))
                        << "sample " << start + i << " channel " << ch;
        }
    }
}

TEST_F (VocalChain, MonoBufferNeverRunsTheDoubler)
{
    useLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono());
    prepare (44100.0, 256);
    set (id::fxSection, 1.0f);
    set (id::doublerIntensity, 1.0f);
    juce::AudioBuffer<float> buffer (1, 256);
    buffer.clear();
    process (buffer);
    // The counter is still at its length: with a single channel no block resets it, even at full
    // intensity.
    EXPECT_EQ (processor.doublerTailSamples, processor.doublerTailLength);
}

TEST_F (VocalChain, ProcessingAllocatesNothing)
{
    prepare (48000.0, 512);
    set (id::eqSection, 1.0f);
    set (id::main, 1.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (7);
    for (int block = 0; block < 50; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, random.nextFloat() - 0.5f);
        // Alternating 512 and 100 samples; the resizes keep the memory and happen outside the
        // guard, which watches only process.
        const int n = block % 2 == 0 ? 512 : 100;  // shorter blocks too
        buffer.setSize (2, n, true, false, true);
        aurelo::test::AllocationGuard guard;
        process (buffer);
        buffer.setSize (2, 512, true, false, true);
    }
}

TEST_F (VocalChain, NonFiniteInputIsTreatedAsSilence)
{
    brumo::PluginProcessor reference;
    // Both start from the same values (a new instance holds its start preset).
    for (int i = 0; i < processor.getParameters().size(); ++i)
        reference.getParameters()[i]->setValueNotifyingHost (processor.getParameters()[i]->getValue());
    for (auto* p : { &processor, &reference })
    {
        for (const auto& [parameterId, value] : { std::pair { &id::fxSection, 0.0f }, { &id::delaySection, 0.0f },
                                                  { &id::reverbSection, 0.0f }, { &id::eqSection, 1.0f }, { &id::main, 0.7f } })
        {
            auto* parameter = p->valueTreeState.getParameter (*parameterId);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        p->setRateAndBufferSizeDetails (48000.0, 256);
        p->prepareToPlay (48000.0, 256);
    }

    juce::MidiBuffer midi;
    for (int block = 0; block < 40; ++block)
    {
        juce::AudioBuffer<float> bad (2, 256), good (2, 256);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                good.setSample (c, i, 0.2f * std::sin (0.03f * static_cast<float> (block * 256 + i) * (c + 1)));
        bad.makeCopyOf (good);
        // At block 3 NaNs go into the first channel and negative infinities one sample later into
        // the second; the reference gets zeros in the same places.
        if (block == 3)
            for (int i = 0; i < 256; i += 5)
            {
                bad.setSample (0, i, std::numeric_limits<float>::quiet_NaN());
                bad.setSample (1, i + 1, -std::numeric_limits<float>::infinity());
                good.setSample (0, i, 0.0f);
                good.setSample (1, i + 1, 0.0f);
            }
        processor.processBlock (bad, midi);
        reference.processBlock (good, midi);
        // All 40 blocks must match bit for bit, so the bad samples may not leave a trace in later
        // blocks either.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (bad.getSample (c, i), good.getSample (c, i)) << block << " " << c << " " << i;
    }
    EXPECT_TRUE (std::isfinite (processor.inputLevel.rms.load()));
    EXPECT_TRUE (std::isfinite (processor.outputLevel.rms.load()));
}

TEST_F (VocalChain, RecoversAfterAnOverflowInsideTheChain)
{
    prepare (48000.0, 480);
    set (id::eqSection, 1.0f);
    set (id::main, 1.0f);

    juce::AudioBuffer<float> huge (2, 480);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (huge.getWritePointer (c), 1.0e30f, 480);
    // An input of 1.0e30 overflows inside the chain; the output must still be finite.
    process (huge);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 480; ++i)
            ASSERT_TRUE (std::isfinite (huge.getSample (c, i)));

    EXPECT_TRUE (std::isfinite (processor.inputLevel.rms.load()));

    // Within 0.6 s a quiet sine comes out exactly as the closed form says.
    set (id::eqSection, 0.0f);
    // With the EQ off the closed form applies again, and a match at comp 1 shows the chain kept no
    // trace of the overflow.
    const double settled = sineOutputAmplitude (1000.0, 0.003, 0.6);
    EXPECT_NEAR (settled / (0.003 * quietChainGain (1.0) * fixedFiltersMagnitude (1000.0, 48000.0)), 1.0, 1.0e-3);
    EXPECT_TRUE (std::isfinite (processor.outputLevel.rms.load()));
}
} // namespace
