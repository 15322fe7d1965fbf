#include "engine/parameters/ParameterIds.h"
#include "engine/PluginProcessor.h"
#include "tests/support/OneSectionRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace id = brumo::ParameterIds;

struct FixedPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;

    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

// A processor with only the delay section on: one plain echo of every input at
// full level, "1/4" at the host's tempo.
struct DelayRig : aurelo::test::OneSectionRig
{
    static constexpr int blockSize = 480;

    int samplesProcessed = 0;

    DelayRig() : OneSectionRig (id::delaySection, blockSize)
    {
        set (id::delayMix, 1.0f);
        set (id::delayFeedback, 0.0f);
        set (id::delayPingPong, 0.0f);
        set (id::delayFilter, 0.0f);
        set (id::delayTime, 10.0f); // "1/4"
        prepare();
    }

    // Processes one block, with a click at its first sample when asked; returns
    // the block's largest magnitude.
    float block (bool click = false)
    {
        buffer.clear();
        if (click)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, 0, 0.5f);
        processor->processBlock (buffer, midi);
        samplesProcessed += blockSize;
        return buffer.getMagnitude (0, blockSize);
    }

    // Index (from the click) of the first loud sample at least `from` samples after it.
    int firstEchoAfterClick (int from, int limit)
    {
        const int clickAt = samplesProcessed;
        block (true);
        for (int start = blockSize; start < limit; start += blockSize)
        {
            block();
            for (int i = 0; i < blockSize; ++i)
                if (start + i >= from && std::abs (buffer.getSample (0, i)) > 1.0e-3f)
                    return samplesProcessed - blockSize + i - clickAt;
        }
        return -1;
    }

    void settle()
    {
        // A new instance glides its echo time up from 0 over half a second.
        for (int i = 0; i < 60; ++i)
            block();
    }
};

TEST (DelaySection, EchoTimeFollowsTheHostTempoOr120)
{
    struct Row
    {
        const char* host;
        bool hasPlayHead;
        double tempo;
        int echoSamples; // "1/4" at 48 kHz
    };
    const Row rows[] = {
        { "no play head", false, 0.0, 24000 },
        { "90 bpm", true, 90.0, 32000 },
        { "140 bpm", true, 140.0, 20571 }, // 428.571 ms
        { "tempo 0", true, 0.0, 24000 },
        { "negative tempo", true, -90.0, 24000 },
        { "tempo not a number", true, std::nan (""), 24000 },
    };

    for (const auto& row : rows)
    {
        DelayRig rig;
        FixedPlayHead playHead;
        playHead.position = juce::AudioPlayHead::PositionInfo {};
        playHead.position->setBpm (row.tempo);
        if (row.hasPlayHead)
            rig.processor->setPlayHead (&playHead);

        rig.settle();
        const auto echo = rig.firstEchoAfterClick (4800, 40000);
        EXPECT_NEAR (echo, row.echoSamples, 1) << row.host;
        rig.processor->setPlayHead (nullptr);
    }
}

TEST (DelaySection, SwitchingOffAndOnDropsTheEchoes)
{
    for (const bool toggle : { false, true })
    {
        DelayRig rig;
        rig.settle();
        rig.block (true);

        for (int i = 0; i < 10; ++i) // 0.1 s into the half-second echo time
            rig.block();

        if (toggle)
        {
            rig.set (id::delaySection, 0.0f);
            rig.block();
            rig.set (id::delaySection, 1.0f);
        }

        float loudest = 0.0f;
        for (int i = 0; i < 50; ++i) // past the echo
            loudest = std::max (loudest, rig.block());

        if (toggle)
            EXPECT_LT (loudest, 1.0e-6f);
        else
            EXPECT_GT (loudest, 0.05f);
    }
}
} // namespace
