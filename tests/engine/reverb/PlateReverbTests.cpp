#include "engine/reverb/ModulationLfo.h"
#include "engine/reverb/PlateReverb.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/SeededNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

TEST (ModulationLfo, IsMinusCosineOfThePhaseStartingAtMinusOne)
{
    brumo::ModulationLfo lfo;
    lfo.prepare (48000.0);
    lfo.setFrequency (1.0f);

    // Three periods: the value follows -cos(2 pi f n / fs) and wraps cleanly.
    for (int n = 0; n < 3 * 48000; ++n)
    {
        const auto expected = -std::cos (2.0 * pi * n / 48000.0);
        ASSERT_NEAR (lfo.next(), expected, 1.0e-6) << "sample " << n;
        ASSERT_GE (lfo.getPhase(), 0.0);
        ASSERT_LT (lfo.getPhase(), 2.0 * pi);
    }

    lfo.reset();
    EXPECT_FLOAT_EQ (lfo.next(), -1.0f);
    for (int n = 1; n < 24000; ++n)
        lfo.next();
    EXPECT_NEAR (lfo.next(), 1.0f, 1.0e-6f); // half a period later
}

TEST (ModulationLfo, RateChangesKeepThePhaseAndStrangeRatesStayBounded)
{
    brumo::ModulationLfo lfo;
    lfo.prepare (1000.0);
    lfo.setFrequency (10.0f);
    for (int n = 0; n < 25; ++n) // a quarter period at 10 Hz
        lfo.next();
    const auto phase = lfo.getPhase();
    lfo.setFrequency (2.0f);
    EXPECT_DOUBLE_EQ (lfo.getPhase(), phase);
    EXPECT_NEAR (lfo.next(), -std::cos (phase), 1.0e-6);

    for (const float rate : { -3.0f, 1.0e30f, std::numeric_limits<float>::infinity(), std::nanf ("") })
    {
        lfo.setFrequency (rate);
        for (int n = 0; n < 100; ++n)
        {
            const auto value = lfo.next();
            ASSERT_TRUE (std::isfinite (value)) << rate;
            ASSERT_GE (lfo.getPhase(), 0.0) << rate;
            ASSERT_LT (lfo.getPhase(), 2.0 * pi) << rate;
        }
    }
}

juce::dsp::ProcessSpec stereoSpec (double sampleRate) { return { sampleRate, 512, 2 }; }

// Processes `input` (channels x samples) through the plate in blocks of `blockSize`.
std::vector<std::vector<float>> render (brumo::PlateReverb& plate, std::vector<std::vector<float>> signal, int blockSize)
{
    const auto numChannels = signal.size();
    const auto length = static_cast<int> (signal[0].size());
    std::vector<float*> pointers;
    for (auto& channel : signal)
        pointers.push_back (channel.data());

    for (int start = 0; start < length; start += blockSize)
    {
        juce::dsp::AudioBlock<float> block (pointers.data(), numChannels, static_cast<size_t> (start),
                                            static_cast<size_t> (std::min (blockSize, length - start)));
        plate.process (block);
    }
    return signal;
}

int firstNonZero (const std::vector<float>& samples)
{
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0.0f)
            return static_cast<int> (i);
    return -1;
}

TEST (PlateReverb, DoesNothingBeforePrepare)
{
    brumo::PlateReverb plate;
    const auto input = aurelo::test::seededNoiseSamples (300, 1, 1.0f);
    const auto output = render (plate, { input, input }, 64);
    EXPECT_EQ (output[0], input);
    EXPECT_EQ (output[1], input);
}

TEST (PlateReverb, ImpulseFirstReachesTheOutputThroughTheShortestTaps)
{
    struct Row
    {
        double sampleRate;
        int left, right;
    };
    // The lowest rates too: the shortest lines there are shorter than a chunk.
    for (const auto row : { Row { 44100.0, 394, 522 }, Row { 48000.0, 428, 569 }, Row { 8000.0, 71, 95 },
                            Row { 11025.0, 98, 131 }, Row { 16000.0, 143, 190 } })
    {
        brumo::PlateReverb plate;
        plate.prepare (stereoSpec (row.sampleRate));

        std::vector<float> impulse (2000, 0.0f);
        impulse[0] = 1.0f;
        const auto output = render (plate, { impulse, impulse }, 512);

        EXPECT_EQ (firstNonZero (output[0]), row.left) << row.sampleRate;
        EXPECT_EQ (firstNonZero (output[1]), row.right) << row.sampleRate;
    }
}

TEST (PlateReverb, ChunkingDoesNotChangeTheOutput)
{
    const auto left = aurelo::test::seededNoiseSamples (4000, 2, 1.0f);
    const auto right = aurelo::test::seededNoiseSamples (4000, 3, 1.0f);

    std::vector<std::vector<float>> reference;
    for (const int blockSize : { 512, 1, 31, 32, 33 })
    {
        brumo::PlateReverb plate;
        plate.setModulationDepth (0.232f); // the moving delay must not depend on block boundaries either
        plate.setDecay (0.84f);
        plate.prepare (stereoSpec (44100.0));

        auto output = render (plate, { left, right }, blockSize);
        if (reference.empty())
            reference = std::move (output);
        else
            EXPECT_TRUE (output == reference) << "block size " << blockSize;
    }
}

TEST (PlateReverb, MonoBlockGetsTheLeftOutputOfItsOnlyChannel)
{
    const auto input = aurelo::test::seededNoiseSamples (3000, 4, 1.0f);

    brumo::PlateReverb stereo, mono;
    stereo.prepare (stereoSpec (44100.0));
    mono.prepare (stereoSpec (44100.0));

    const auto fromStereo = render (stereo, { input, input }, 256);
    const auto fromMono = render (mono, { input }, 256);
    EXPECT_TRUE (fromMono[0] == fromStereo[0]);
    EXPECT_NE (firstNonZero (fromMono[0]), -1);
}

TEST (PlateReverb, ZeroBandwidthKeepsTheInputOutOfTheTank)
{
    brumo::PlateReverb plate;
    plate.prepare (stereoSpec (44100.0));
    plate.setBandwidth (0.0f); // taken up at the next block

    const auto output = render (plate, { aurelo::test::seededNoiseSamples (20000, 5, 1.0f), aurelo::test::seededNoiseSamples (20000, 6, 1.0f) }, 512);
    EXPECT_EQ (firstNonZero (output[0]), -1);
    EXPECT_EQ (firstNonZero (output[1]), -1);
}

// With every diffusion at 0, no damping, full bandwidth and no modulation the
// plate is a network of plain delays: an impulse reaches the right output through
// the left tank (input diffusers, modulated all-pass, first delay, then the tap
// inside the second all-pass, negative) after the sum of those delays.
TEST (PlateReverb, TankDelaysAreScaledAndClampedToTheirLines)
{
    struct Row
    {
        double sampleRate;
        int arrival; // diffusers + modulated all-pass + first delay + tap
    };
    const Row rows[] = {
        { 8000.0, 243 + 180 + 1195 + 330 },
        { 96000.0, 2915 + 2165 + 14345 + 3956 },
        // 672 and 4453 scale to 4330 and 28690 here, beyond their lines: held at 3001 and 20001.
        { 192000.0, 5831 + 3001 + 20001 + 7912 },
    };

    for (const auto& row : rows)
    {
        brumo::PlateReverb plate;
        plate.setInputDiffusion1 (0.0f);
        plate.setInputDiffusion2 (0.0f);
        plate.setDecayDiffusion1 (0.0f);
        plate.setDecayDiffusion2 (0.0f);
        plate.setDamping (0.0f);
        plate.setDecay (1.0f);
        plate.setBandwidth (1.0f);
        plate.prepare (stereoSpec (row.sampleRate));

        // One block sets the modulated delays; after a reset they start there
        // instead of gliding up from 0.
        render (plate, { std::vector<float> (64, 0.0f), std::vector<float> (64, 0.0f) }, 64);
        plate.reset();

        std::vector<float> impulse (static_cast<size_t> (row.arrival + 10), 0.0f);
        impulse[0] = 1.0f;
        const auto output = render (plate, { impulse, impulse }, 512);

        EXPECT_FLOAT_EQ (output[1][static_cast<size_t> (row.arrival)], -0.6f) << row.sampleRate;
        for (const auto& channel : output)
            for (const auto sample : channel)
                ASSERT_TRUE (std::isfinite (sample));
    }
}

// Seconds until the 10 ms RMS of `samples` falls 20 dB below its value at `from`.
double decaySeconds (const std::vector<float>& samples, double sampleRate, int from)
{
    const int window = static_cast<int> (0.01 * sampleRate);
    const auto rms = [&] (int start)
    {
        double energy = 0.0;
        for (int i = start; i < start + window; ++i)
            energy += static_cast<double> (samples[static_cast<size_t> (i)]) * samples[static_cast<size_t> (i)];
        return std::sqrt (energy / window);
    };
    const auto level = rms (from);
    for (int start = from; start + window <= static_cast<int> (samples.size()); start += window / 2)
        if (rms (start) < 0.1 * level)
            return (start - from) / sampleRate;
    return -1.0;
}

// Every length scales with the rate, so the plate rings for about as many seconds
// at the lowest rates as at 44.1 kHz (its one-poles work per sample, so not exactly).
TEST (PlateReverb, RingsAsLongInSecondsAtTheLowestRates)
{
    struct Settings
    {
        float damping, decay, bandwidth, depth;
    };
    for (const auto settings : { Settings { 0.56f, 0.42f, 0.805f, 0.232f }, Settings { 0.573f, 0.84f, 0.417f, 0.251f } })
    {
        const auto ringing = [&] (double sampleRate, float& peak)
        {
            brumo::PlateReverb plate;
            plate.setDamping (settings.damping);
            plate.setDecay (settings.decay);
            plate.setBandwidth (settings.bandwidth);
            plate.setModulationDepth (settings.depth);
            plate.prepare (stereoSpec (sampleRate));

            const auto length = static_cast<int> (3.0 * sampleRate);
            const auto burst = static_cast<int> (0.2 * sampleRate);
            auto input = aurelo::test::seededNoiseSamples (length, 8, 1.0f);
            std::fill (input.begin() + burst, input.end(), 0.0f);
            const auto output = render (plate, { input, input }, 512);

            peak = 0.0f;
            for (const auto& channel : output)
                for (const auto sample : channel)
                    peak = std::max (peak, std::isfinite (sample) ? std::abs (sample) : 1.0e30f);
            return decaySeconds (output[0], sampleRate, burst);
        };

        float peak = 0.0f;
        const auto reference = ringing (44100.0, peak);
        ASSERT_GT (reference, 0.1);
        for (const double sampleRate : { 8000.0, 11025.0, 16000.0, 22050.0 })
        {
            const auto seconds = ringing (sampleRate, peak);
            EXPECT_LT (peak, 2.0f) << sampleRate;
            EXPECT_NEAR (seconds, reference, 0.25 * reference) << sampleRate << " Hz, decay " << settings.decay;
        }
    }
}

TEST (PlateReverb, ProcessingAllocatesNothing)
{
    brumo::PlateReverb plate;
    plate.prepare (stereoSpec (48000.0));
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);

    aurelo::test::AllocationGuard guard;
    plate.setDecay (0.9f);
    for (int i = 0; i < 20; ++i)
        plate.process (juce::dsp::AudioBlock<float> (buffer));
}
} // namespace
