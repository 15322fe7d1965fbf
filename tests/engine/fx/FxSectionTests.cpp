/*
 * Tests of the plugin processor's FX and EQ sections against closed forms. Double-precision
 * cookbook biquad magnitudes serve as references. The Processor wrapper sets every parameter to
 * its default, then zeroes the sections and knobs that could colour the signal and switches the FX
 * section on, so each test raises only what it measures. sineThrough runs a sine through a
 * callback block by block and keeps the steady-state tail for RMS checks. Several tests read the
 * processor's internals directly, such as chorusTailSamples and the de-esser's meters.
 */
#include "engine/parameters/ParameterIds.h"
#include "engine/PluginProcessor.h"
#include "tests/support/BitIdentical.h"
#include "tests/support/ProcessorState.h"
#include "tests/support/SeededNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

namespace
{
namespace id = brumo::ParameterIds;
constexpr double pi = juce::MathConstants<double>::pi;

// Textbook (cookbook) second-order responses in double precision.
std::complex<double> biquad (const double (&b)[3], const double (&a)[3], double f, double fs)
{
    // z1 is e^(-jω) with ω = 2πf/fs, so the response is evaluated on the unit circle in powers of
    // z^-1.
    const auto z1 = std::polar (1.0, -2.0 * pi * f / fs);
    // The coefficients are not divided by a[0]; the magnitude of the ratio is the same either way.
    return (b[0] + b[1] * z1 + b[2] * z1 * z1) / (a[0] + a[1] * z1 + a[2] * z1 * z1);
}

double lowPass (double f0, double q, double f, double fs)
{
    // w is the corner in radians per sample, and alpha sets the resonance from q.
    const double w = 2.0 * pi * f0 / fs, c = std::cos (w), alpha = std::sin (w) / (2.0 * q);
    const double b[3] = { (1 - c) / 2, 1 - c, (1 - c) / 2 }, a[3] = { 1 + alpha, -2 * c, 1 - alpha };
    return std::abs (biquad (b, a, f, fs));
}

double highPass (double f0, double q, double f, double fs)
{
    const double w = 2.0 * pi * f0 / fs, c = std::cos (w), alpha = std::sin (w) / (2.0 * q);
    const double b[3] = { (1 + c) / 2, -(1 + c), (1 + c) / 2 }, a[3] = { 1 + alpha, -2 * c, 1 - alpha };
    return std::abs (biquad (b, a, f, fs));
}

double peak (double f0, double q, double gainDb, double f, double fs)
{
    // A is the square root of the linear gain, since 10^(dB/40) squared is 10^(dB/20).
    const double A = std::pow (10.0, gainDb / 40.0), w = 2.0 * pi * f0 / fs, alpha = std::sin (w) / (2.0 * q);
    const double b[3] = { 1 + alpha * A, -2 * std::cos (w), 1 - alpha * A }, a[3] = { 1 + alpha / A, -2 * std::cos (w), 1 - alpha / A };
    return std::abs (biquad (b, a, f, fs));
}

double highShelf (double f0, double q, double gainDb, double f, double fs)
{
    const double A = std::pow (10.0, gainDb / 40.0), w = 2.0 * pi * f0 / fs, c = std::cos (w);
    // The product sin(w)·sqrt(A)/q equals 2·sqrt(A)·alpha for alpha = sin(w)/(2q).
    const double beta = std::sin (w) * std::sqrt (A) / q;
    const double b[3] = { A * ((A + 1) + (A - 1) * c + beta), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - beta) };
    const double a[3] = { (A + 1) - (A - 1) * c + beta, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - beta };
    return std::abs (biquad (b, a, f, fs));
}

// Amplitude ratio to decibels; a ratio of 0.5 gives about -6.02 dB.
double db (double ratio) { return 20.0 * std::log10 (ratio); }

struct Processor
{
    // Defaults are applied first, so the overrides below land on a known state.
    Processor()
    {
        // Everything that could colour the signal off or flat; the FX switch on.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
        for (const auto* section : { &id::delaySection, &id::reverbSection, &id::eqSection, &id::bypass })
            set (*section, 0.0f);
        for (const auto* knob : { &id::deesserThreshold, &id::drive, &id::telephone, &id::chorus, &id::doublerIntensity, &id::main })
            set (*knob, 0.0f);
        set (id::fxSection, 1.0f);
    }

    void set (const juce::String& parameterId, float plainValue)
    {
        aurelo::test::setPlain (processor, parameterId, plainValue);
    }

    void prepare (double rate, int blockSize)
    {
        // The rate and block-size details are set before prepareToPlay, so the processor sees them
        // during prepare.
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    void processBlock (juce::AudioBuffer<float>& buffer)
    {
        // Each call gets a fresh, empty MIDI buffer.
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    brumo::PluginProcessor processor;
};

// Runs a sine on both channels through `run` in blocks, and returns the last
// `window` samples of the output (a whole number of cycles there keeps RMS exact).
template <typename Run>
juce::AudioBuffer<float> sineThrough (Run&& run, double frequency, float amplitude, double fs, int blockSize, int total, int window)
{
    juce::AudioBuffer<float> output (2, window);
    juce::AudioBuffer<float> block (2, blockSize);
    // Every caller passes a total that is a whole number of blocks, which keeps `at` below window.
    for (int start = 0; start < total; start += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, amplitude * static_cast<float> (std::sin (2.0 * pi * frequency * (start + i) / fs)));
        run (block);
        for (int i = 0; i < blockSize; ++i)
            if (const int at = start + i - (total - window); at >= 0)
                for (int c = 0; c < 2; ++c)
                    output.setSample (c, at, block.getSample (c, i));
    }
    return output;
}

} // namespace

TEST (FxSection, LeavesTheBlockUnchangedWhenNothingActs)
{
    struct Case
    {
        const char* name;
        // Each case says whether the FX switch is on, whether the knobs are raised to 1, and
        // whether prepare ran before processing.
        bool switchOn, knobsUp, prepared;
    };
    const Case cases[] = { { "switch off, every knob up", false, true, true },
                           { "every knob at zero, chorus idle", true, false, true },
                           { "chorus up before any prepare", true, false, false } };

    for (const auto& testCase : cases)
    {
        Processor p;
        if (testCase.prepared)
            p.prepare (48000.0, 512);
        p.set (id::fxSection, testCase.switchOn ? 1.0f : 0.0f);
        for (const auto* knob : { &id::deesserThreshold, &id::drive, &id::telephone })
            p.set (*knob, testCase.knobsUp ? 1.0f : 0.0f);
        // The chorus is raised when the knobs are up, or when the processor was never prepared.
        p.set (id::chorus, testCase.knobsUp || ! testCase.prepared ? 1.0f : 0.0f);

        const int tailBefore = p.processor.chorusTailSamples;
        auto buffer = aurelo::test::seededNoise (2, 512, 1, 0.5f);
        const auto original = buffer;
        p.processor.processFxSection (buffer);
        EXPECT_TRUE (aurelo::test::bitIdentical (buffer, original)) << testCase.name;
        // With the switch off, the chorus tail counter must not move.
        if (! testCase.switchOn)
        {
            EXPECT_EQ (p.processor.chorusTailSamples, tailBefore) << testCase.name;
        }
    }
}

TEST (FxSection, DriveFollowsItsClosedForm)
{
    // The inputs cover both signs, zero, small values and full scale, which clips at high drive.
    const float inputs[] = { -1.0f, -0.45f, -0.1f, 0.0f, 0.02f, 0.1f, 0.3f, 1.0f };
    for (const double d : { 0.25, 0.5, 0.75, 1.0 })
    {
        Processor p;
        p.prepare (44100.0, 64);
        p.set (id::drive, static_cast<float> (d));

        juce::AudioBuffer<float> buffer (1, 8);
        for (int i = 0; i < 8; ++i)
            buffer.setSample (0, i, inputs[i]);
        buffer.setSize (2, 8, true, true);
        buffer.copyFrom (1, 0, buffer, 0, 0, 8);
        p.processor.processFxSection (buffer);

        // The pre-gain g runs from 1 at d = 0 to 10^0.75, about 5.623, at d = 1.
        const double g = (std::pow (10.0, 0.75) - 1.0) * d + 1.0;
        for (int i = 0; i < 8; ++i)
        {
            const double x = inputs[i];
            // At d = 0.5 and x = 0.1: g ≈ 3.312 and g·x ≈ 0.3312, divided by about 1.925 gives
            // 0.1721. Half of that plus 0.05 is 0.1360.
            const double expected = (1.0 - d) * x + d * std::clamp (g * x, -1.0, 1.0) / (g / 2.5 + 0.6);
            for (int c = 0; c < 2; ++c)
                EXPECT_NEAR (buffer.getSample (c, i), expected, 1.0e-6) << "drive " << d << ", input " << x;
        }

        // The figures: full drive turns full scale into about 0.351; half drive 0.1 into 0.1360.
        const float figure = d == 1.0 ? 0.3510f : (d == 0.5 ? 0.1360f : 0.0f);
        if (figure != 0.0f)
        {
            // Index 7 holds the input 1.0, and index 5 holds 0.1.
            EXPECT_NEAR (buffer.getSample (0, d == 1.0 ? 7 : 5), figure, 1.0e-4f);
        }
    }
}

// Four cookbook low-pass and four high-pass sections at the knob's corners, then 1 + 0.7 t.
TEST (FxSection, TelephoneIsTheTwoFourSectionBanksAndItsGain)
{
    const double fs = 48000.0;
    struct Row
    {
        float t;
        double lowPassHz, highPassHz;
    };
    for (const auto& row : { Row { 1.0f, 5870.0, 825.0 }, Row { 0.5f, 12935.0, 422.5 } })
        for (const double f : { 300.0, 1000.0, 5000.0, 8000.0, 12000.0 })
        {
            Processor p;
            p.prepare (fs, 480);
            p.set (id::telephone, row.t);

            // One second of sine at amplitude 0.5. The last 4800 samples, or 100 ms, hold a whole
            // number of cycles at every tested frequency, for example 30 at 300 Hz.
            const auto out = sineThrough ([&] (auto& b) { p.processor.processFxSection (b); }, f, 0.5f, fs, 480, 48000, 4800);
            // Raising each magnitude to the fourth power models four identical sections, each with
            // Q = √0.5.
            const double expected = std::pow (lowPass (row.lowPassHz, std::sqrt (0.5), f, fs), 4.0)
                                    * std::pow (highPass (row.highPassHz, std::sqrt (0.5), f, fs), 4.0) * (1.0 + 0.7 * row.t);
            // Points more than 60 dB down are not checked.
            if (db (expected) < -60.0)
                continue;
            for (int c = 0; c < 2; ++c)
                EXPECT_NEAR (db (out.getRMSLevel (c, 0, 4800) / (0.5 / std::sqrt (2.0))), db (expected), 0.02)
                    << "t " << row.t << ", " << f << " Hz";
        }
}

TEST (FxSection, ChorusRunsTwoSecondsOfWholeBlocksAfterItsKnobDrops)
{
    Processor p;
    p.prepare (48000.0, 512);
    // 96000 samples is two seconds at 48 kHz.
    EXPECT_EQ (p.processor.chorusTailSamples, 96000); // starts idle

    p.set (id::chorus, 0.8f);
    auto buffer = aurelo::test::seededNoise (2, 512, 2, 0.5f);
    const auto original = buffer;
    p.processor.processFxSection (buffer);
    // Any non-zero chorus knob sets the tail counter back to zero.
    EXPECT_EQ (p.processor.chorusTailSamples, 0);
    EXPECT_FALSE (aurelo::test::bitIdentical (buffer, original));

    // 187 x 512 is still below 96000, so the 188th block runs and then the chorus stops.
    p.set (id::chorus, 0.0f);
    // The counter grows by 512 per block until 188 × 512 = 96256 reaches 96000, and then it stays
    // there.
    for (int block = 1; block <= 200; ++block)
    {
        buffer = aurelo::test::seededNoise (2, 512, 2 + block, 0.5f);
        p.processor.processFxSection (buffer);
        ASSERT_EQ (p.processor.chorusTailSamples, std::min (block, 188) * 512) << block;
    }

    // Switching the section off freezes the counter; a non-zero knob restarts at once.
    p.set (id::fxSection, 0.0f);
    p.set (id::chorus, 0.5f);
    // This block is processed with the section off, so the counter must stay where it was.
    p.processor.processFxSection (buffer);
    EXPECT_EQ (p.processor.chorusTailSamples, 188 * 512);
    p.set (id::fxSection, 1.0f);
    buffer = original;
    p.processor.processFxSection (buffer);
    EXPECT_EQ (p.processor.chorusTailSamples, 0);
    EXPECT_FALSE (aurelo::test::bitIdentical (buffer, original));
}

TEST (FxSection, DeEssKnobDrivesTheDeEsserAndResetsItAtZero)
{
    Processor p;
    p.prepare (44100.0, 512);
    p.set (id::deesserThreshold, 0.5f);
    EXPECT_EQ (p.processor.deEsser.getAmount(), 0.5f);

    // 10^-0.6 is about 0.251, roughly -12 dB.
    const float amplitude = std::pow (10.0f, -0.6f);
    // Four 512-sample blocks of an 8 kHz sine. The output is thrown away, and only the meters are
    // read.
    sineThrough ([&] (auto& b) { p.processor.processFxSection (b); }, 8000.0, amplitude, 44100.0, 512, 2048, 512);
    // The meters are indexed [b][c], as in the loop below.
    EXPECT_NEAR (p.processor.deEsser.gainReductionDb[0][0].load(), -7.3f, 0.1f);
    EXPECT_NEAR (p.processor.deEsser.gainReductionDb[1][1].load(), -6.6f, 0.1f);

    // Setting the knob to zero must clear every meter at once, before any further processing.
    p.set (id::deesserThreshold, 0.0f);
    for (int b = 0; b < 2; ++b)
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ (p.processor.deEsser.gainReductionDb[(size_t) b][(size_t) c].load(), 0.0f);
            EXPECT_EQ (p.processor.deEsser.sibilanceIndex[(size_t) b][(size_t) c].load(), 0.0f);
        }

    // At zero the de-esser is not run at all.
    auto buffer = aurelo::test::seededNoise (2, 512, 9, 0.5f);
    const auto original = buffer;
    p.processor.processFxSection (buffer);
    EXPECT_TRUE (aurelo::test::bitIdentical (buffer, original));
}

// In the whole chain: the doubler idle changes nothing, bit for bit; running, the
// difference of two identical channels over their sum is the crossover's high band.
TEST (FxSection, DoublerInTheChain)
{
    const double fs = 48000.0;
    {
        // Every FX knob is zero from the constructor, so the doubler is idle in the processor with
        // the switch on.
        Processor withSwitch, without;
        for (auto* p : { &withSwitch, &without })
            p->prepare (fs, 512);
        without.set (id::fxSection, 0.0f);
        for (int block = 0; block < 20; ++block)
        {
            auto a = aurelo::test::seededNoise (2, 512, 20 + block, 0.5f);
            auto b = a;
            withSwitch.processBlock (a);
            without.processBlock (b);
            ASSERT_TRUE (aurelo::test::bitIdentical (a, b)) << block;
        }
    }

    for (const double f : { 50.0, 100.0, 200.0, 1000.0 })
    {
        Processor p;
        p.prepare (fs, 480);
        p.set (id::doublerIntensity, 1.0f);
        // A very small amplitude keeps the rest of the chain linear.
        const auto out = sineThrough ([&] (auto& b) { p.processBlock (b); }, f, 0.005f, fs, 480, 48000, 4800);

        double difference = 0.0, sum = 0.0;
        for (int i = 0; i < 4800; ++i)
        {
            // These sum the energy of the difference and of the sum over the kept tail.
            difference += std::pow (out.getSample (0, i) - out.getSample (1, i), 2.0);
            sum += std::pow (out.getSample (0, i) + out.getSample (1, i), 2.0);
        }
        // At 100 Hz r4 is 1, so the expected ratio is 0.5. At 50 Hz the tangent ratio is about
        // 0.5, r4 ≈ 0.0625, and the ratio is about 0.059.
        const double r4 = std::pow (std::tan (pi * f / fs) / std::tan (pi * 100.0 / fs), 4.0);
        EXPECT_NEAR (std::sqrt (difference / sum), r4 / (1.0 + r4), 2.0e-3) << f << " Hz";
    }
}

// In the whole chain, quiet enough that the air stage never fades: against the EQ switch
// off, the section adds exactly the shelf and the dip of the knob's position.
TEST (FxSection, AirEqualiserInTheEqSection)
{
    const double fs = 48000.0;
    struct Row
    {
        float knob;
        double shelfDb, dipDb;
    };
    // The three knob values give a +14 dB shelf with a -3 dB dip, flat, and a -14 dB shelf with no
    // dip.
    for (const auto& row : { Row { 5.6234131f, 14.0, -3.0 }, Row { 1.0f, 0.0, 0.0 }, Row { 0.17782794f, -14.0, 0.0 } })
        for (const double f : { 1000.0, 5670.0, 12000.0 })
        {
            // The two processors differ only in the EQ section and the air knob, so the RMS ratio
            // isolates the EQ.
            Processor on, off;
            for (auto* p : { &on, &off })
                p->prepare (fs, 480);
            on.set (id::eqSection, 1.0f);
            on.set (id::airEqIntensity, row.knob);

            const auto withEq = sineThrough ([&] (auto& b) { on.processBlock (b); }, f, 0.0002f, fs, 480, 48000, 4800);
            const auto withoutEq = sineThrough ([&] (auto& b) { off.processBlock (b); }, f, 0.0002f, fs, 480, 48000, 4800);
            // The expected response is the product of the shelf magnitude and the dip magnitude at
            // f, in dB.
            const double expected = db (highShelf (8450.0, 0.7, row.shelfDb, f, fs) * peak (5670.0, 0.57, row.dipDb, f, fs));
            EXPECT_NEAR (db (withEq.getRMSLevel (0, 0, 4800) / withoutEq.getRMSLevel (0, 0, 4800)), expected, 0.01)
                << "knob " << row.knob << ", " << f << " Hz";
        }
}
