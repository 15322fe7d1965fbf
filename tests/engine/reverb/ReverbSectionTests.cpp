#include "engine/parameters/ParameterIds.h"
#include "engine/PluginProcessor.h"
#include "engine/reverb/ReverbGainCurve.h"
#include "engine/reverb/ReverbScan.h"
#include "tests/support/OneSectionRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
namespace id = brumo::ParameterIds;

TEST (ReverbGainCurve, RisesLinearlyToTheOffsetThenFiveDecibelsMore)
{
    struct Row
    {
        float knob, shortGain, smallGain, lushGain; // offsets +10, -10 and -5 dB
    };
    const Row rows[] = {
        { 0.0f, 0.0f, 0.0f, 0.0f },
        { 0.25f, 0.9882f, 0.0988f, 0.1757f },
        { 0.5f, 1.9764f, 0.1976f, 0.3515f },
        { 0.8f, 3.1623f, 0.3162f, 0.5623f },
        { 0.9f, 4.3928f, 0.4393f, 0.7812f },
        { 1.0f, 5.6234f, 0.5623f, 1.0f },
    };
    for (const auto& row : rows)
    {
        EXPECT_NEAR (brumo::reverbGainCurve (row.knob, 10.0f), row.shortGain, 1.0e-4f) << row.knob;
        EXPECT_NEAR (brumo::reverbGainCurve (row.knob, -10.0f), row.smallGain, 1.0e-4f) << row.knob;
        EXPECT_NEAR (brumo::reverbGainCurve (row.knob, -5.0f), row.lushGain, 1.0e-4f) << row.knob;
    }

    // Offsets at or below -100 dB are silence, and so is their first step up.
    EXPECT_EQ (brumo::reverbGainCurve (0.5f, -120.0f), 0.0f);
    EXPECT_EQ (brumo::reverbGainCurve (0.9f, -110.0f), 0.0f);
}

TEST (ReverbScan, ExaminesEvery16thSampleAndTheEnd)
{
    struct Row
    {
        int length, click;
        bool found;
    };
    const Row rows[] = {
        { 512, 0, true },    { 512, 5, false },  { 512, 16, true },  { 512, 480, true },
        { 512, 495, false }, { 512, 496, true }, { 512, 511, true }, { 512, -1, false },
        // 100 samples: 0, 16, ..., 80, then every sample from 96.
        { 100, 80, true },   { 100, 85, false }, { 100, 95, false }, { 100, 96, true },
        { 10, 7, true },     { 16, 15, true },   { 17, 1, false },   { 17, 16, true },
    };

    for (const auto& row : rows)
    {
        for (const int channel : { 0, 1 })
        {
            juce::AudioBuffer<float> buffer (2, row.length);
            buffer.clear();
            // Quiet everywhere (at the threshold), loud only at the click.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < row.length; ++i)
                    buffer.setSample (c, i, (i % 2 == 0 ? 1.0f : -1.0f) * brumo::reverbSilenceThreshold);
            if (row.click >= 0)
                buffer.setSample (channel, row.click, 4.0e-6f);

            EXPECT_EQ (brumo::reverbScanFindsSound (juce::dsp::AudioBlock<const float> (buffer)), row.found)
                << row.length << " samples, click at " << row.click << " on channel " << channel;
        }
    }
}

TEST (ReverbScan, CountsTheSilentSamplesAtTheEnd)
{
    const float samples[] = { 0.0f, 1.0e-3f, 3.0e-6f, -3.0e-6f, 0.0f };
    EXPECT_EQ (brumo::countSilentTail (10, samples, 1), 11);
    EXPECT_EQ (brumo::countSilentTail (10, samples, 5), 3);
    EXPECT_EQ (brumo::countSilentTail (10, samples + 2, 3), 13);
    EXPECT_EQ (brumo::countSilentTail (7, samples, 0), 7);
}

// A processor with only the reverb section on and at most one reverb enabled
// (0 Short, 1 Small, 2 Big, 3 Lush), at full level.
struct ReverbRig : aurelo::test::OneSectionRig
{
    static constexpr int blockSize = 512;

    juce::Random random { 5 };

    explicit ReverbRig (int onlyReverb = 1) : OneSectionRig (id::reverbSection, blockSize)
    {
        const juce::String* enables[] = { &id::reverbEnableShort, &id::reverbEnableSmall, &id::reverbEnableBig, &id::reverbEnableLush };
        for (int k = 0; k < 4; ++k)
            set (*enables[k], k == onlyReverb ? 1.0f : 0.0f);
        for (const auto* level : { &id::reverbGainShort, &id::reverbGainSmall, &id::reverbGainBig, &id::reverbGainLush })
            set (*level, 1.0f);
        prepare();
    }

    // One block of noise at the given amplitude (0 for silence); returns the output's peak.
    float block (float amplitude)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, amplitude * (random.nextFloat() * 2.0f - 1.0f));
        processor->processBlock (buffer, midi);
        return buffer.getMagnitude (0, blockSize);
    }

    int smallSilence() const { return processor->reverbTailSamples[1]; }
};

TEST (ReverbSection, IdleReverbsLeaveTheBlockAsTheSectionOffDoes)
{
    ReverbRig off (-1), allDisabled (-1);
    off.set (id::reverbSection, 0.0f);
    std::vector<std::unique_ptr<ReverbRig>> single;
    for (int k = 0; k < 4; ++k)
        single.push_back (std::make_unique<ReverbRig> (k));

    bool differs[4] = {};
    for (int b = 0; b < 40; ++b)
    {
        const auto amplitude = b < 20 ? 0.3f : 0.0f;
        off.block (amplitude);
        allDisabled.block (amplitude);
        for (auto& rig : single)
            rig->block (amplitude);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < ReverbRig::blockSize; ++i)
            {
                ASSERT_EQ (allDisabled.buffer.getSample (c, i), off.buffer.getSample (c, i)) << b;
                for (int k = 0; k < 4; ++k)
                    differs[k] = differs[k] || single[(size_t) k]->buffer.getSample (c, i) != off.buffer.getSample (c, i);
            }
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE (differs[k]) << "reverb " << k;
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (allDisabled.processor->reverbTailSamples[k], allDisabled.processor->reverbTailLength);
}

TEST (ReverbSection, ReverbGoesIdleTwoSecondsAfterItsOutputFallsSilentAndWakesOnSound)
{
    ReverbRig rig;
    const auto limit = rig.processor->reverbTailLength;
    ASSERT_EQ (limit, 96000);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (rig.processor->reverbTailSamples[k], limit) << k; // every reverb starts idle

    rig.block (0.0f);
    EXPECT_EQ (rig.smallSilence(), limit);

    for (int b = 0; b < 20; ++b)
        rig.block (0.3f);
    EXPECT_LT (rig.smallSilence(), ReverbRig::blockSize); // running, its output sounding

    // Ringing out: the count of silent output samples grows by whole blocks once
    // the tail is below -110 dB, and stops when it reaches two seconds, because
    // the reverb is no longer run.
    int blocks = 0;
    int previous = rig.smallSilence();
    while (rig.smallSilence() < limit && blocks < 2000)
    {
        rig.block (0.0f);
        ++blocks;
        // Either the whole block was silent, or the count restarted at its last
        // loud sample.
        const auto now = rig.smallSilence();
        if (now >= ReverbRig::blockSize)
        {
            EXPECT_EQ (now, previous + ReverbRig::blockSize) << "block " << blocks;
        }
        previous = now;
    }
    ASSERT_GE (rig.smallSilence(), limit);
    EXPECT_LT (rig.smallSilence(), limit + ReverbRig::blockSize);
    EXPECT_GT (blocks * ReverbRig::blockSize, limit); // the tail itself took a while to fall silent

    const auto idleCount = rig.smallSilence();
    for (int b = 0; b < 5; ++b)
    {
        EXPECT_EQ (rig.block (0.0f), 0.0f);
        EXPECT_EQ (rig.smallSilence(), idleCount);
    }

    rig.block (0.3f);
    EXPECT_LT (rig.smallSilence(), ReverbRig::blockSize);
    EXPECT_EQ (rig.processor->reverbTailSamples[2], limit); // the others stay idle
}

TEST (ReverbSection, SwitchingOffAndOnDropsTheTails)
{
    for (int k = 0; k < 4; ++k)
    {
        for (const bool toggle : { false, true })
        {
            ReverbRig rig (k);
            for (int b = 0; b < 20; ++b)
                rig.block (0.3f);
            for (int b = 0; b < 8; ++b) // the chain before the section rings out, so no new input reaches the reverb
                rig.block (0.0f);

            if (toggle)
            {
                rig.set (id::reverbSection, 0.0f);
                rig.block (0.0f);
                rig.set (id::reverbSection, 1.0f);
            }
            for (int b = 0; b < 5; ++b) // the low-passes and the final high-pass ring out briefly
                rig.block (0.0f);

            float loudest = 0.0f;
            for (int b = 0; b < 10; ++b)
                loudest = std::max (loudest, rig.block (0.0f));

            if (toggle)
            {
                EXPECT_LT (loudest, 1.0e-6f) << "reverb " << k;
            }
            else
            {
                EXPECT_GT (loudest, 1.0e-3f) << "reverb " << k;
            }
        }
    }
}
} // namespace
