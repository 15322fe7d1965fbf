/*
 * Tests the delay effect in two layers. The first layer is the settings maker, which turns a mix
 * knob, a note-value index, feedback, a ping-pong flag, a filter knob and a tempo into the
 * effect's settings. The second is the effect itself, checked sample by sample against a
 * double-precision model built from a state-variable filter pair and a plain sample delay. Helpers
 * set an effect up, run signals through it in fixed-size blocks, and build click trains. Further
 * tests cover sign alternation, ping-pong order, the ten-second limit, the opening glide from
 * zero, ducking, mix at zero, reset, and allocation-free processing.
 */
#include "engine/delay/DelayEffect.h"
#include "engine/delay/DelayEffectSettings.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// ---- settings from the knobs and the tempo ------------------------------------

TEST (DelaySettings, NoteValuesGiveEchoTimesAtTheTempo)
{
    // Echo times in ms at 120 bpm, in choice order.
    const double at120[] = { 41.667, 62.5, 93.75, 83.333, 125, 187.5, 166.667, 250, 375, 333.333, 500,
                             750, 666.667, 1000, 1500, 1333.333, 2000, 3000, 2666.667, 4000, 6000 };
    // Every note-value index is checked at 120 bpm, where a quarter note lasts 60000 / 120 = 500
    // ms (index 10).
    for (int index = 0; index < brumo::numDelayNoteValues; ++index)
        EXPECT_NEAR (brumo::makeDelayEffectSettings (0, index, 0, false, 0, 120.0).delayMs, at120[index], 1.0e-3) << index;

    // Echo times scale with 120 / tempo: 500 ms × 120 / 90 = 666.667 ms.
    EXPECT_NEAR (brumo::makeDelayEffectSettings (0, 10, 0, false, 0, 90.0).delayMs, 666.667, 1.0e-3); // "1/4"
    // Index 20 is 6000 ms at 120 bpm, so it doubles to 12000 ms at 60 bpm.
    EXPECT_NEAR (brumo::makeDelayEffectSettings (0, 20, 0, false, 0, 60.0).delayMs, 12000.0, 1.0e-3); // "2/1D"
}

TEST (DelaySettings, MixAndFilterKnobsFollowTheirCurves)
{
    struct Row
    {
        float knob, mix, echoLevel, highPassHz, lowPassHz;
    };
    // The mix rows fit half the knob raised to 2.5, for example 0.5 × 0.5^2.5 = 0.088388. The
    // filter knob raises the high-pass from 20 Hz to 750 Hz while it lowers the low-pass from 20
    // kHz to 950 Hz.
    const Row rows[] = {
        { 0.0f, 0.0f, 0.0f, 20.0f, 20000.0f },
        { 0.25f, 0.015625f, 0.03125f, 32.4f, 11665.6f },
        { 0.5f, 0.088388f, 0.176777f, 115.0f, 5712.5f },
        { 0.75f, 0.243570f, 0.487139f, 333.2f, 2140.6f },
        { 1.0f, 0.5f, 1.0f, 750.0f, 950.0f },
    };
    for (const auto& row : rows)
    {
        // One value drives both the mix knob and the filter knob. Feedback 0.3 and ping-pong on
        // must pass through unchanged.
        const auto s = brumo::makeDelayEffectSettings (row.knob, 4, 0.3f, true, row.knob, 120.0);
        EXPECT_NEAR (s.mix, row.mix, 1.0e-5f) << row.knob;
        // The echo level is twice the mix, which is the loop's entry gain that the model uses as
        // min(1, 2 mix).
        EXPECT_NEAR (2.0f * s.mix, row.echoLevel, 1.0e-5f) << row.knob;
        EXPECT_NEAR (s.highPassHz, row.highPassHz, 0.05f) << row.knob;
        EXPECT_NEAR (s.lowPassHz, row.lowPassHz, 0.05f) << row.knob;
        EXPECT_EQ (s.feedback, 0.3f);
        EXPECT_TRUE (s.pingPong);
    }

    // Knobs beyond their ends are held there.
    const auto low = brumo::makeDelayEffectSettings (-1.0f, 4, 0, false, -1.0f, 120.0);
    const auto high = brumo::makeDelayEffectSettings (2.0f, 4, 0, false, 2.0f, 120.0);
    EXPECT_EQ (low.mix, 0.0f);
    EXPECT_EQ (low.lowPassHz, 20000.0f);
    EXPECT_EQ (high.mix, 0.5f);
    EXPECT_EQ (high.highPassHz, 750.0f);
}

// Returns whatever position the test has stored. An empty Optional stands for a host that reports
// no position at all.
struct FixedPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;

    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

TEST (DelaySettings, TempoComesFromThePlayHeadOr120)
{
    EXPECT_EQ (brumo::delayTempoFromPlayHead (nullptr), 120.0);

    FixedPlayHead playHead;
    EXPECT_EQ (brumo::delayTempoFromPlayHead (&playHead), 120.0); // no position

    playHead.position = juce::AudioPlayHead::PositionInfo {};
    EXPECT_EQ (brumo::delayTempoFromPlayHead (&playHead), 120.0); // a position without tempo

    struct Row
    {
        double hostTempo, used;
    };
    // Any tempo that is not finite and positive falls back to 120.
    const Row rows[] = {
        { 90.0, 90.0 },
        { 0.0, 120.0 },
        { -60.0, 120.0 },
        { std::nan (""), 120.0 },
        { std::numeric_limits<double>::infinity(), 120.0 },
        { 1.0e-300, 120.0 }, // zero once in single precision
    };
    for (const auto& row : rows)
    {
        // The same stored position is reused for every row; it was filled in above, so the
        // dereference is valid.
        playHead.position->setBpm (row.hostTempo);
        EXPECT_EQ (brumo::delayTempoFromPlayHead (&playHead), row.used) << row.hostTempo;
    }
}

// ---- the effect against a model built from textbook parts --------------------

// Zavalishin's topology-preserving state-variable filter, one channel.
struct Svf
{
    // g is the cutoff gain, prewarped with tan(pi fc / fs). r2 is the damping term sqrt 2 for a
    // Butterworth response, and h normalises the high-pass output. s1 and s2 are the two
    // integrator states.
    double g, r2, h, s1 = 0, s2 = 0;
    bool highPass;

    Svf (double cutoff, double sampleRate, bool isHighPass)
        : g (std::tan (pi * cutoff / sampleRate)), r2 (std::sqrt (2.0)), h (1.0 / (1.0 + r2 * g + g * g)), highPass (isHighPass)
    {
    }

    // Solves for the high-pass output from the input and both states, then advances each
    // trapezoidal integrator. Each call consumes one sample and updates the state.
    double operator() (double x)
    {
        const auto hp = h * (x - (r2 + g) * s1 - s2);
        const auto bp = g * hp + s1;
        s1 = g * hp + bp;
        const auto lp = g * bp + s2;
        s2 = g * bp + lp;
        return highPass ? hp : lp;
    }
};

// Pre-filled with length zeros, so each call returns the input from exactly length calls earlier.
struct Delay
{
    std::deque<double> line;
    explicit Delay (int length) : line (static_cast<size_t> (length), 0.0) {}

    double operator() (double x)
    {
        line.push_back (x);
        const auto y = line.front();
        line.pop_front();
        return y;
    }
};

// dry + echoes, for a constant echo time of d samples (no glide, no ducking).
std::vector<std::vector<double>> modelEcho (const std::vector<std::vector<float>>& in, const brumo::DelayEffectSettings& s,
                                            double sampleRate, int d)
{
    const auto channels = in.size();
    const auto n = in[0].size();
    auto out = std::vector<std::vector<double>> (channels, std::vector<double> (n, 0.0));
    // The same entry gain as the effect: a mix of 0.25 or more gives 1, so echoes come back at
    // full input level.
    const double w = std::min (1.0, 2.0 * s.mix);

    std::vector<Svf> hp, lp;
    std::vector<Delay> lines;
    // Two filter pairs and two lines are always built; a mono input uses only index 0.
    for (int c = 0; c < 2; ++c)
    {
        hp.emplace_back (s.highPassHz, sampleRate, true);
        lp.emplace_back (s.lowPassHz, sampleRate, false);
        lines.emplace_back (d);
    }
    double feedback[2] = { 0, 0 };

    for (size_t i = 0; i < n; ++i)
    {
        if (s.pingPong && channels == 2)
        {
            // Ping-pong takes the halved stereo sum through the filters once. The right line reads
            // the left line's output, so the left echo arrives after d samples and the right echo
            // after 2 d.
            const auto x = (in[0][i] + in[1][i]) * 0.5 * w - feedback[0];
            const auto a = lines[0] (lp[0] (hp[0] (x)));
            const auto b = lines[1] (a);
            // The output is the dry input plus the echo, with the dry signal never lowered.
            out[0][i] = in[0][i] + a;
            out[1][i] = in[1][i] + b;
            // Feedback from sample i is subtracted at sample i + 1, which adds one sample per
            // round trip and flips the sign of each repeat.
            feedback[0] = b * s.feedback;
        }
        else
        {
            for (size_t c = 0; c < channels; ++c)
            {
                // The channels do not interact: each channel runs its own loop with its own
                // feedback.
                const auto a = lines[c] (lp[c] (hp[c] (in[c][i] * w - feedback[c])));
                out[c][i] = in[c][i] + a;
                feedback[c] = a * s.feedback;
            }
        }
    }
    return out;
}

// Takes the signal by value, processes it in place through raw channel pointers, and returns it.
// The last block is shorter when blockSize does not divide the length.
std::vector<std::vector<float>> runEffect (brumo::DelayEffect& effect, std::vector<std::vector<float>> signal, int blockSize)
{
    std::vector<float*> pointers;
    for (auto& channel : signal)
        pointers.push_back (channel.data());
    const auto n = static_cast<int> (signal[0].size());

    for (int start = 0; start < n; start += blockSize)
    {
        // Each block views the same channel pointers from offset start, so the effect sees one
        // continuous stream.
        juce::dsp::AudioBlock<float> block (pointers.data(), signal.size(), static_cast<size_t> (start),
                                            static_cast<size_t> (std::min (blockSize, n - start)));
        effect.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
    return signal;
}

// A fresh effect already at its settings: the echo time starts at the stored value.
void prepareAt (brumo::DelayEffect& effect, const brumo::DelayEffectSettings& s, double sampleRate, int channels,
                int blockSize)
{
    // This order matters. When prepare comes first, the echo time glides up from zero instead, as
    // the sweep test relies on.
    effect.setParameters (s);
    effect.prepare ({ sampleRate, static_cast<juce::uint32> (blockSize), static_cast<juce::uint32> (channels) });
}

// Every position must be below n; a repeated position just sets the same height again.
std::vector<float> clicks (int n, std::initializer_list<int> positions, float height)
{
    std::vector<float> samples (static_cast<size_t> (n), 0.0f);
    for (const auto p : positions)
        samples[static_cast<size_t> (p)] = height;
    return samples;
}

TEST (DelayEffect, MatchesTheEchoModel)
{
    constexpr double rate = 48000.0;
    // 62.5 ms × 48000 Hz = 3000 samples.
    constexpr int d = 3000; // "1/32" at 120 bpm: 62.5 ms

    struct Row
    {
        const char* what;
        bool pingPong;
        int channels;
        float feedback, mixKnob, filterKnob;
    };
    const Row rows[] = {
        { "one filtered echo", false, 2, 0.0f, 1.0f, 0.0f },
        { "repeats through the filters", false, 2, 0.95f, 1.0f, 0.5f },
        { "quiet echoes", false, 2, 0.5f, 0.25f, 0.25f },
        { "ping-pong", true, 2, 0.95f, 1.0f, 0.0f },
        { "ping-pong on one channel is a plain echo", true, 1, 0.6f, 1.0f, 0.75f },
    };

    for (const auto& row : rows)
    {
        const auto s = brumo::makeDelayEffectSettings (row.mixKnob, 1, row.feedback, row.pingPong, row.filterKnob, 120.0);
        brumo::DelayEffect effect;
        // Always prepared for two channels, so the mono row also checks that a one-channel block
        // works on a stereo-prepared effect.
        prepareAt (effect, s, rate, 2, 512);

        // The left clicks (at 0 and 10) and the right click (-0.25 at 7) differ, so ping-pong's
        // mono sum and the per-channel loops are both exercised.
        std::vector<std::vector<float>> input { clicks (5 * d, { 0, 10 }, 0.5f) };
        if (row.channels == 2)
            input.push_back (clicks (5 * d, { 7 }, -0.25f));

        const auto expected = modelEcho (input, s, rate, d);
        const auto output = runEffect (effect, input, 512);

        for (size_t c = 0; c < input.size(); ++c)
            for (size_t i = 0; i < input[c].size(); ++i)
                ASSERT_NEAR (output[c][i], expected[c][i], 2.0e-6) << row.what << ", channel " << c << ", sample " << i;
    }
}

TEST (DelayEffect, RepeatsAlternateInSignAndPingPongBouncesLeftThenRight)
{
    constexpr double rate = 48000.0;
    constexpr int d = 3000;

    {
        // Mix knob 1 and filter knob 0 give full entry gain and the widest filters; feedback 0.95
        // keeps repeats loud.
        const auto s = brumo::makeDelayEffectSettings (1.0f, 1, 0.95f, false, 0.0f, 120.0);
        brumo::DelayEffect effect;
        prepareAt (effect, s, rate, 1, 512);
        const auto output = runEffect (effect, { clicks (5 * d, { 0 }, 1.0f) }, 512)[0];

        // The feedback re-enters one sample after each echo, so echo k starts at
        // k (d + 1) - 1; the filters smear it over a few samples. Each echo has the
        // opposite sign of the one before (the exact sizes are the model test's).
        auto peak = [&] (int k) {
            float best = 0.0f;
            // The window runs from 5 samples before the expected start to 100 after, to catch the
            // filter-smeared peak.
            for (int i = k * (d + 1) - 5; i < k * (d + 1) + 100; ++i)
                if (std::abs (output[static_cast<size_t> (i)]) > std::abs (best))
                    best = output[static_cast<size_t> (i)];
            return best;
        };
        EXPECT_GT (peak (1), 0.5f);
        for (int k = 2; k <= 4; ++k)
        {
            // A ratio below -0.5 means the sign flipped and the repeat kept more than half the
            // previous size.
            EXPECT_LT (peak (k) / peak (k - 1), -0.5f) << k;
        }
    }

    {
        // With feedback at 0 there is exactly one pass: one echo on the left and one on the right.
        const auto s = brumo::makeDelayEffectSettings (1.0f, 1, 0.0f, true, 0.0f, 120.0);
        brumo::DelayEffect effect;
        prepareAt (effect, s, rate, 2, 512);
        const auto output = runEffect (effect, { clicks (3 * d, { 0 }, 1.0f), clicks (3 * d, {}, 0.0f) }, 512);

        auto firstEcho = [] (const std::vector<float>& samples) {
            // Starting at 1 skips the dry click at sample 0.
            for (size_t i = 1; i < samples.size(); ++i)
                if (std::abs (samples[i]) > 1.0e-3f)
                    return static_cast<int> (i);
            return -1;
        };
        EXPECT_EQ (firstEcho (output[0]), d);
        // The right echo comes a full echo time after the left one because the right line is fed
        // from the left line's output.
        EXPECT_EQ (firstEcho (output[1]), 2 * d);
    }
}

TEST (DelayEffect, EchoTimeIsLimitedToTenSeconds)
{
    // A low rate keeps the 13-second buffer small.
    constexpr double rate = 8000.0;
    const auto s = brumo::makeDelayEffectSettings (1.0f, 20, 0.0f, false, 0.0f, 60.0); // asks for 12 s
    brumo::DelayEffect effect;
    prepareAt (effect, s, rate, 1, 1024);

    const auto output = runEffect (effect, { clicks (13 * 8000, { 0 }, 1.0f) }, 1024)[0];
    // Starting at 1 keeps the dry click at sample 0 from winning.
    int loudest = 1;
    for (size_t i = 1; i < output.size(); ++i)
        if (std::abs (output[i]) > std::abs (output[static_cast<size_t> (loudest)]))
            loudest = static_cast<int> (i);
    // 10 s × 8000 Hz = 80000, not the 96000 that 12 s would give.
    EXPECT_EQ (loudest, 10 * 8000);
}

// A fresh effect glides from 0 ms to its first echo time over half a second. At
// 44.1 kHz towards 250 ms the delay grows by half a sample per sample, so an input
// at sample k comes back at about 2 k + 1 instead of k + 11025; after the glide
// the echo time holds at 250 ms.
TEST (DelayEffect, FreshInstanceSweepsTheEchoTimeUpFromZero)
{
    constexpr double rate = 44100.0;
    constexpr int k = 2000;
    constexpr int late = 30000;
    brumo::DelayEffect effect;
    // prepare runs before setParameters, so the stored echo time is still zero when the new target
    // arrives and the smoother glides.
    effect.prepare ({ rate, 512, 1 });
    effect.setParameters (brumo::makeDelayEffectSettings (1.0f, 7, 0.0f, false, 0.0f, 120.0)); // "1/8": 250 ms

    const auto output = runEffect (effect, { clicks (late + 12000, { k, late }, 1.0f) }, 512)[0];

    auto loudestIn = [&] (int from, int to) {
        int best = from;
        for (int i = from; i < to; ++i)
            if (std::abs (output[static_cast<size_t> (i)]) > std::abs (output[static_cast<size_t> (best)]))
                best = i;
        return best;
    };
    // Searching from k + 1 excludes the dry click; 2 k + 1 = 4001 here.
    const auto swept = loudestIn (k + 1, late);
    EXPECT_NEAR (swept, 2 * k + 1, 2);
    EXPECT_GT (std::abs (output[static_cast<size_t> (swept)]), 0.1f);
    // 11025 = 250 ms × 44100 Hz, where a settled echo of the first click would land.
    EXPECT_LT (std::abs (output[static_cast<size_t> (k + 11025)]), 1.0e-3f);
    // The second click comes after the half-second glide (22050 samples), so its echo lands
    // exactly 11025 samples later.
    EXPECT_EQ (loudestIn (late + 1, late + 12000), late + 11025);
}

TEST (DelayEffect, LoudInputDucksTheEchoesByFiveDecibels)
{
    constexpr double rate = 48000.0;
    // 500 ms × 48000 Hz = 24000 samples.
    constexpr int d = 24000; // "1/4" at 120 bpm
    const auto s = brumo::makeDelayEffectSettings (1.0f, 10, 0.0f, false, 0.0f, 120.0);

    struct Row
    {
        float amplitude; // RMS amplitude / sqrt 2 against the -15 dB threshold
        double echoGain;
    };
    // A 0.5 sine has an RMS of 0.354 (about -9 dB), above the threshold, so it is ducked by
    // 10^-0.25. A 0.1 sine sits at about -23 dB and passes unducked.
    for (const auto row : { Row { 0.5f, 0.56234133 }, Row { 0.1f, 1.0 } })
    {
        std::vector<float> sine (2 * d);
        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = row.amplitude * static_cast<float> (std::sin (2.0 * pi * 1000.0 * static_cast<double> (i) / rate));

        brumo::DelayEffect effect;
        prepareAt (effect, s, rate, 1, 480);
        const auto output = runEffect (effect, { sine }, 480)[0];
        const auto unducked = modelEcho ({ sine }, s, rate, d)[0];

        // Starts at 1.5 d, half an echo time after the first echo, and compares only the wet part
        // (output minus dry) with the unducked model's wet part.
        for (size_t i = d + d / 2; i < sine.size(); ++i) // long after the ducker has settled
            ASSERT_NEAR (output[i] - sine[i], row.echoGain * (unducked[i] - sine[i]), 2.0e-5) << row.amplitude << " " << i;
    }
}

TEST (DelayEffect, MixAtZeroLetsCirculatingEchoesDieAwayAndResetSilencesThem)
{
    constexpr double rate = 48000.0;
    constexpr int d = 3000;
    brumo::DelayEffect effect;
    // Mix 1 with feedback 0.8 starts a decaying loop from one click.
    prepareAt (effect, brumo::makeDelayEffectSettings (1.0f, 1, 0.8f, false, 0.0f, 120.0), rate, 1, 500);

    runEffect (effect, { clicks (500, { 0 }, 1.0f) }, 500);
    // Lowering the mix only lowers the entry gain; the feedback loop keeps circulating.
    effect.setParameters (brumo::makeDelayEffectSettings (0.0f, 1, 0.8f, false, 0.0f, 120.0));

    // New input no longer enters the loop; the old echo keeps repeating.
    const auto later = runEffect (effect, { clicks (3 * d, { 5000 }, 1.0f) }, 500)[0];
    // This run starts 500 samples into the effect's life, so the echo due at d appears at index d
    // - 500 and the next one at 2 d + 1 - 500.
    EXPECT_GT (std::abs (later[static_cast<size_t> (d - 500)]), 0.5f);
    EXPECT_GT (std::abs (later[static_cast<size_t> (2 * d + 1 - 500)]), 0.3f);
    EXPECT_NEAR (later[5000], 1.0f, 1.0e-3f); // the dry click, unchanged
    EXPECT_LT (std::abs (later[static_cast<size_t> (5000 + d)]), 1.0e-3f); // and no echo of it

    // Clearing the lines and the feedback leaves nothing to repeat, so silent input must give
    // exact zeros.
    effect.reset();
    const auto afterReset = runEffect (effect, { std::vector<float> (3 * d, 0.0f) }, 500)[0];
    for (const auto sample : afterReset)
        ASSERT_EQ (sample, 0.0f);
}

TEST (DelayEffect, ProcessingAllocatesNothing)
{
    brumo::DelayEffect effect;
    // Prepared for 2 channels and 512 samples before the guard exists, so that memory is set up
    // outside the guarded region.
    effect.prepare ({ 44100.0, 512, 2 });
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);

    // Everything below, including each setParameters call in both ping-pong modes, runs inside the
    // guard's scope.
    aurelo::test::AllocationGuard guard;
    for (const bool pingPong : { false, true })
    {
        effect.setParameters (brumo::makeDelayEffectSettings (0.8f, 3, 0.9f, pingPong, 0.4f, 133.0));
        for (int i = 0; i < 20; ++i)
        {
            juce::dsp::AudioBlock<float> block (buffer);
            effect.process (juce::dsp::ProcessContextReplacing<float> (block));
            // A shorter block and a single channel reuse the prepared memory.
            auto part = block.getSubsetChannelBlock (0, 1).getSubBlock (0, 100);
            effect.process (juce::dsp::ProcessContextReplacing<float> (part));
        }
    }
}
} // namespace
