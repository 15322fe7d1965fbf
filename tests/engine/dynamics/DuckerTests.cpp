/*
 * Checks the ducker's timing and depth against hand-worked numbers. The wet signal is all ones, so
 * each output sample is the gain the ducker applied. The key is a constant or a single spike. The
 * tests cover the attack and release ramp lengths, how the ducked gain is clamped, how far ahead a
 * decision sees the key, and the state before any input.
 */
#include "engine/dynamics/Ducker.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using brumo::DuckerState;

// Wet of all ones makes the output the applied gain itself. The key is mono.
struct Signals
{
    juce::AudioBuffer<float> wet, key;

    // The key buffer has one channel whatever the wet channel count.
    Signals (int channels, int samples, float keyValue) : wet (channels, samples), key (1, samples)
    {
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (wet.getWritePointer (c), 1.0f, samples);
        juce::FloatVectorOperations::fill (key.getWritePointer (0), keyValue, samples);
    }

    void run (brumo::Ducker& ducker)
    {
        ducker.process (juce::dsp::AudioBlock<float> (wet), juce::dsp::AudioBlock<const float> (key));
    }
};

// The spec is 512 samples and two channels. setParameters takes attack ms, release ms, threshold
// and ducked gain in that order.
brumo::Ducker preparedDucker (double rate, float attackMs, float releaseMs, float threshold, float duckedGain)
{
    brumo::Ducker ducker;
    ducker.prepare ({ rate, 512, 2 });
    ducker.setParameters (attackMs, releaseMs, threshold, duckedGain);
    return ducker;
}

// The 20 ms attack at 48 kHz ramps over 960 samples, hence 1 - 1/960 on the first ducked sample,
// 0.5 after 479 more, and 0 from about 960 on. The decision at 448 seeing 480 samples fits
// decisions taken every 32 samples, each seeing the key to the end of its stretch.
TEST (Ducker, AttackAndReleaseRampsTakeTheirTimes)
{
    // Key 0.5: the 14400-slot window reads 0.5 sqrt(k / 14400) after k pushed samples,
    // first above 0.09 at the decision of sample 448 (480 samples pushed).
    auto ducker = preparedDucker (48000.0, 20.0f, 250.0f, 0.09f, 0.0f);
    Signals attack (2, 2048, 0.5f);
    attack.run (ducker);

    for (int i = 0; i < 448; ++i)
        ASSERT_EQ (attack.wet.getSample (1, i), 1.0f) << i;  // released to idle at the first decision
    EXPECT_NEAR (attack.wet.getSample (0, 448), 1.0 - 1.0 / 960.0, 1.0e-6);
    EXPECT_NEAR (attack.wet.getSample (1, 448 + 479), 0.5, 1.0e-4);
    EXPECT_GT (attack.wet.getSample (0, 448 + 956), 0.0f);
    for (int i = 448 + 961; i < 2048; ++i)
        ASSERT_EQ (attack.wet.getSample (0, i), 0.0f) << i;
    EXPECT_EQ (ducker.getState(), DuckerState::ducked);

    // reset forgets the key but keeps the ramp: a silent key releases over 12000 samples.
    ducker.reset();
    EXPECT_EQ (ducker.getState(), DuckerState::ducked);
    Signals release (1, 12100, 0.0f);
    release.run (ducker);
    EXPECT_NEAR (release.wet.getSample (0, 0), 1.0 / 12000.0, 1.0e-6);
    EXPECT_NEAR (release.wet.getSample (0, 5999), 0.5, 1.0e-3);
    EXPECT_LT (release.wet.getSample (0, 11990), 1.0f);
    EXPECT_EQ (release.wet.getSample (0, 12010), 1.0f);
    EXPECT_EQ (ducker.getState(), DuckerState::idle);
}

TEST (Ducker, DuckedGainSetsTheDepth)
{
    struct Case
    {
        float duckedGain, expected;
    };
    // The expected values clamp the ducked gain into 0 to 1: 1.5 acts as 1 and -1 as 0.
    for (const auto c : { Case { 1.5f, 1.0f }, Case { 1.0f, 1.0f }, Case { 0.25f, 0.25f }, Case { 0.0f, 0.0f }, Case { -1.0f, 0.0f } })
    {
        // Zero attack, so with a key of 1.0 against threshold 0.01 the gain should be at its
        // target well before sample 255.
        auto ducker = preparedDucker (44100.0, 0.0f, 100.0f, 0.01f, c.duckedGain);
        Signals loud (2, 256, 1.0f);
        loud.run (ducker);
        EXPECT_EQ (ducker.getState(), DuckerState::ducked) << c.duckedGain;
        EXPECT_FLOAT_EQ (loud.wet.getSample (0, 255), c.expected) << c.duckedGain;
        EXPECT_FLOAT_EQ (loud.wet.getSample (1, 255), c.expected) << c.duckedGain;
    }
}

TEST (Ducker, DecisionsLookAheadWithinTheBlock)
{
    // One loud key sample reads sqrt(1 / 14400) = 0.0083 over the window.
    struct Case
    {
        int spikeAt;
        int firstDuckedSample;
    };
    // A spike at 31 ducks from sample 0, while spikes at 32 and 39 duck from 32. This fits one
    // decision per 32 samples, each seeing the key through the end of its stretch.
    for (const auto c : { Case { 31, 0 }, Case { 32, 32 }, Case { 39, 32 } })
    {
        auto ducker = preparedDucker (48000.0, 1.0f, 1.0f, 0.005f, 0.0f);
        Signals block (1, 40, 0.0f);
        block.key.setSample (0, c.spikeAt, 1.0f);
        block.run (ducker);

        for (int i = 0; i < c.firstDuckedSample; ++i)
            EXPECT_EQ (block.wet.getSample (0, i), 1.0f) << c.spikeAt << " " << i;
        // The 1 ms attack is 48 samples at 48 kHz. The block ends before the ramp does, so the
        // state is still attacking.
        EXPECT_NEAR (block.wet.getSample (0, c.firstDuckedSample), 1.0 - 1.0 / 48.0, 1.0e-6) << c.spikeAt;
        EXPECT_EQ (ducker.getState(), DuckerState::attacking);
    }
}

TEST (Ducker, FreshDuckerWithQuietKeyGoesIdleAtOnce)
{
    auto ducker = preparedDucker (48000.0, 10.0f, 10.0f, 0.1f, 0.0f);
    // A freshly prepared ducker reports attacking before it has seen any input.
    EXPECT_EQ (ducker.getState(), DuckerState::attacking);
    Signals quiet (2, 1, 0.0f);
    // A single silent key sample moves it to idle with ramp 0, and the wet sample passes at gain
    // 1.
    quiet.run (ducker);
    EXPECT_EQ (ducker.getState(), DuckerState::idle);
    EXPECT_EQ (ducker.getRamp(), 0.0f);
    EXPECT_EQ (quiet.wet.getSample (0, 0), 1.0f);
}
} // namespace
