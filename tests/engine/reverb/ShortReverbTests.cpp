#include "engine/parameters/ParameterIds.h"
#include "engine/PluginProcessor.h"
#include "tests/support/OneSectionRig.h"

#include <gtest/gtest.h>


namespace
{
namespace id = brumo::ParameterIds;

// A processor with everything but the reverb section off, and only the Short reverb
// (the convolution) enabled or nothing at all.
struct ShortReverbRig : aurelo::test::OneSectionRig
{
    static constexpr int blockSize = 256;

    explicit ShortReverbRig (bool shortOn) : OneSectionRig (id::reverbSection, blockSize)
    {
        for (const auto* off : { &id::reverbEnableSmall, &id::reverbEnableBig, &id::reverbEnableLush })
            set (*off, 0.0f);
        set (id::reverbEnableShort, shortOn ? 1.0f : 0.0f);
        set (id::reverbGainShort, 1.0f);
        prepare();
    }

    // Block b of the test input: a short burst of tone, then silence.
    void block (int b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const int n = b * blockSize + i;
                buffer.setSample (c, i, n < 2400 ? 0.3f * std::sin (0.05f * static_cast<float> (n)) : 0.0f);
            }
        processor->processBlock (buffer, midi);
    }
};
} // namespace

TEST (ShortReverb, AddsTheRoomFromTheFirstPreparedBlockAndRingsForAboutItsLength)
{
    ShortReverbRig dry (false), wet (true);

    // Energy of the difference (the reverb's contribution) in 50 ms windows.
    constexpr int window = 2400;
    std::vector<double> added (40, 0.0);
    for (int b = 0; b < static_cast<int> (added.size()) * window / ShortReverbRig::blockSize; ++b)
    {
        dry.block (b);
        wet.block (b);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < ShortReverbRig::blockSize; ++i)
            {
                const double d = wet.buffer.getSample (c, i) - dry.buffer.getSample (c, i);
                added[static_cast<size_t> ((b * ShortReverbRig::blockSize + i) / window)] += d * d;
            }
    }

    // The response was loaded in the background and installed by prepareToPlay: the
    // room is there from the start, dies away over its 0.75 s and is gone after.
    EXPECT_GT (added[0], 1.0e-3);
    EXPECT_GT (added[5], 1.0e-6 * added[0]);
    EXPECT_LT (added[12], 1.0e-3 * added[0]);
    EXPECT_LT (added[30], 1.0e-9 * added[0]);
}
