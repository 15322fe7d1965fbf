// The slot with its interleaved band-limiting filters and chunked plate against
// the slot built from the framework's state-variable filters and the per-sample
// plate: identical output bits.
#include "engine/reverb/ReverbSlot.h"
#include "tests/engine/reverb/reference/ReverbSlotReference.h"
#include "tests/support/BitIdentical.h"
#include "tests/support/EdgeBlockSizes.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
// Both slot kinds are prepared for this many samples per block, and every scratch buffer below is
// allocated with it, so no block handed to either slot may be longer.
constexpr int maximumBlock = 4096;

// Pairs the slot under test with the reference slot and forwards each prepare and setup call to
// both in the same order, so both start every run from the same state and only their processing
// can make the outputs differ.
struct Slots
{
    brumo::ReverbSlot fast;
    brumo::test::ReverbSlotReference reference;

    void prepare (double rate, int channels)
    {
        fast.prepare ({ rate, maximumBlock, static_cast<juce::uint32> (channels) });
        reference.prepare ({ rate, maximumBlock, static_cast<juce::uint32> (channels) });
    }
    void setup (const brumo::ReverbSlotSettings& s)
    {
        fast.setup (s);
        reference.setup (s);
    }
};

// Runs both slots over `numSamples` in blocks cycling through `blockSizes`.
// `level` scales uniform noise (0 gives silence).
void runBoth (Slots& slots, int numChannels, int numSamples, float level, const std::vector<int>& blockSizes,
              std::mt19937& random)
{
    // Uniform noise in [-1, 1), scaled by `level` per sample; the generator is passed in by
    // reference, so successive calls continue the same stream instead of repeating it.
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::AudioBuffer<float> a (numChannels, maximumBlock), b (numChannels, maximumBlock);
    size_t next = 0;
    for (int done = 0; done < numSamples;)
    {
        // Block sizes cycle through the list, and the last block is cut to what remains: sizes {
        // 512, 33 } over 1102 samples give 512, 33, 512, 33, then min (512, 12) = 12.
        const int n = std::min (blockSizes[next++ % blockSizes.size()], numSamples - done);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                a.setSample (c, i, level * noise (random));
        // The reference gets a bit-for-bit copy of the same input; passing true keeps b's existing
        // allocation, so each block reuses the buffer instead of reallocating it.
        b.makeCopyOf (a, true);

        slots.fast.process (juce::dsp::AudioBlock<float> (a).getSubBlock (0, static_cast<size_t> (n)));
        slots.reference.process (juce::dsp::AudioBlock<float> (b).getSubBlock (0, static_cast<size_t> (n)));
        // Checked after every block, so a mismatch is reported at the first block where the two
        // paths part, with its starting sample and length.
        ASSERT_TRUE (aurelo::test::bitIdentical (a, b, numChannels, n))
                << "the block at sample " << done << " (" << n << " samples)";
        done += n;
    }
}

// A vector copy of the shared edge block sizes, so runBoth can index and cycle through them.
const std::vector<int> blockSizes (std::begin (aurelo::test::edgeBlockSizes), std::end (aurelo::test::edgeBlockSizes));

TEST (ReverbSlotReference, SlotsMatchTheFrameworkFiltersAndPerSamplePlate)
{
    const std::pair<const char*, brumo::ReverbSlotSettings> slots[] = { { "Small", brumo::ReverbSlotSettings::small() },
                                                                        { "Big", brumo::ReverbSlotSettings::big() },
                                                                        { "Lush", brumo::ReverbSlotSettings::lush() } };
    // Every preset runs in stereo and mono at nine rates from 8 kHz to 192 kHz, with a fresh pair
    // and seed 7 for each combination, so each case is reproducible on its own.
    for (const int numChannels : { 2, 1 })
        for (const auto& [name, settings] : slots)
            for (const double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 48000.0, 96000.0, 176400.0, 192000.0 })
            {
                SCOPED_TRACE (juce::String (name) + " at " + juce::String (rate) + " Hz, " + juce::String (numChannels)
                              + " channels");
                std::mt19937 random (7);
                Slots pair;
                pair.prepare (rate, numChannels);
                pair.setup (settings);

                // A tenth of a second, 4410 samples at 44.1 kHz; the loud and subnormal phases run
                // a quarter of that, 1102 samples.
                const auto length = static_cast<int> (0.1 * rate);
                // The four runs share one pair, so each phase starts from the tails the previous
                // one left: plain noise, very loud noise, silence, then input of 1e-39, below the
                // smallest normal float.
                runBoth (pair, numChannels, length, 1.0f, blockSizes, random);
                runBoth (pair, numChannels, length / 4, 1000.0f, { 512, 33 }, random);  // loud, then sudden silence
                runBoth (pair, numChannels, length, 0.0f, { 64, 4096 }, random);
                runBoth (pair, numChannels, length / 4, 1.0e-39f, { 7, 511 }, random);  // subnormal input
                // A failed ASSERT inside runBoth only leaves runBoth, so the test checks for it
                // here and stops instead of running the remaining combinations.
                if (HasFatalFailure())
                    return;
            }
}

TEST (ReverbSlotReference, SettingsChangesResetAndRePrepare)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    Slots pair;
    pair.prepare (44100.0, 2);
    pair.setup (brumo::ReverbSlotSettings::big());
    for (const double rate : { 48000.0, 8000.0, 192000.0, 16000.0, 96000.0, 22050.0 })
    {
        SCOPED_TRACE (juce::String (rate) + " Hz");
        for (int round = 0; round < 3; ++round)
        {
            // New corners and plate settings between blocks, as a setup on the audio
            // thread's neighbour would give them.
            auto s = brumo::ReverbSlotSettings::lush();
            // Random corners in 1 to 21 kHz for the low-passes and 20 to 820 Hz for the
            // high-passes, with decay in [0, 1) and depth in [0, 0.5), applied between blocks
            // while both slots still hold their tails.
            s.preLowPassHz = 1000.0f + 20000.0f * unit (random);
            s.preHighPassHz = 20.0f + 800.0f * unit (random);
            s.postLowPassHz = 1000.0f + 20000.0f * unit (random);
            s.postHighPassHz = 20.0f + 800.0f * unit (random);
            s.decay = unit (random);
            s.modulationDepth = 0.5f * unit (random);
            pair.setup (s);
            runBoth (pair, 2, static_cast<int> (0.05 * rate), 1.0f, blockSizes, random);
        }

        // Both slots are reset between blocks, and the run that follows checks that both restart
        // the same way.
        pair.fast.reset();  // as a release does
        pair.reference.reset();
        runBoth (pair, 2, static_cast<int> (0.05 * rate), 1.0f, { 33, 512 }, random);

        // Preparing again at the next rate and switching to Small checks re-preparation with a
        // different rate and preset.
        pair.prepare (rate, 2);
        pair.setup (brumo::ReverbSlotSettings::small());
        runBoth (pair, 2, static_cast<int> (0.05 * rate), 1.0f, { 4096, 1 }, random);
        if (HasFatalFailure())
            return;
    }
}
// Up to four slots at once, stage by stage side by side, against as many reference
// slots run one by one: which slots run changes between blocks (as reverbs fall
// idle and wake), with mono and stereo, rates, block sizes, silence and subnormals.
TEST (ReverbSlotReference, SlotsRunTogetherMatchSlotsRunAlone)
{
    // Big appears twice, so a group can hold two slots with the same settings.
    const brumo::ReverbSlotSettings settings[] = { brumo::ReverbSlotSettings::small(), brumo::ReverbSlotSettings::big(),
                                                   brumo::ReverbSlotSettings::lush(), brumo::ReverbSlotSettings::big() };
    constexpr int numSlots = 4;
    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    // Each draw is a mask from 0 to 15; bit k set means slot k runs this block, and 0 means no
    // slot runs and processGroup gets an empty group.
    std::uniform_int_distribution<int> pick (0, (1 << numSlots) - 1);

    for (const int numChannels : { 2, 1 })
        for (const double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (numChannels) + " channels");
            std::vector<std::unique_ptr<brumo::ReverbSlot>> fast;
            std::vector<std::unique_ptr<brumo::test::ReverbSlotReference>> reference;
            for (int k = 0; k < numSlots; ++k)
            {
                fast.push_back (std::make_unique<brumo::ReverbSlot>());
                reference.push_back (std::make_unique<brumo::test::ReverbSlotReference>());
                fast.back()->prepare ({ rate, maximumBlock, static_cast<juce::uint32> (numChannels) });
                reference.back()->prepare ({ rate, maximumBlock, static_cast<juce::uint32> (numChannels) });
                fast.back()->setup (settings[k]);
                reference.back()->setup (settings[k]);
            }

            std::vector<juce::AudioBuffer<float>> a (numSlots, juce::AudioBuffer<float> (numChannels, maximumBlock));
            auto b = a;
            size_t next = 0;
            for (int block = 0; block < 40; ++block)
            {
                const int n = blockSizes[next++ % blockSizes.size()];
                // In every ten blocks, block 3 is loud (1000), 7 is silent, 8 is subnormal, and
                // the rest are unit noise.
                const auto level = block % 10 == 7 ? 0.0f : block % 10 == 8 ? 1.0e-39f : block % 10 == 3 ? 1000.0f : 1.0f;
                // All four slots run for the first four blocks, so each has a tail before the
                // random idle patterns begin.
                const auto running = block < 4 ? (1 << numSlots) - 1 : pick (random);

                brumo::ReverbSlot* group[numSlots];
                juce::dsp::AudioBlock<float> groupBlocks[numSlots];
                size_t count = 0;
                for (int k = 0; k < numSlots; ++k)
                {
                    // Input is written for every slot, idle or not; idle slots are processed by
                    // neither side, so their a and b stay equal and the check below covers them
                    // too.
                    for (int c = 0; c < numChannels; ++c)
                        for (int i = 0; i < n; ++i)
                            a[static_cast<size_t> (k)].setSample (c, i, level * noise (random));
                    b[static_cast<size_t> (k)].makeCopyOf (a[static_cast<size_t> (k)], true);
                    if ((running & (1 << k)) == 0)
                        continue;
                    group[count] = fast[static_cast<size_t> (k)].get();
                    groupBlocks[count++] = juce::dsp::AudioBlock<float> (a[static_cast<size_t> (k)]).getSubBlock (0, static_cast<size_t> (n));
                    reference[static_cast<size_t> (k)]->process (
                        juce::dsp::AudioBlock<float> (b[static_cast<size_t> (k)]).getSubBlock (0, static_cast<size_t> (n)));
                }
                // The running slots are processed together, each on its own block, while their
                // references above ran one at a time; the results must match bit for bit.
                brumo::ReverbSlot::processGroup (group, groupBlocks, count);

                for (int k = 0; k < numSlots; ++k)
                    ASSERT_TRUE (aurelo::test::bitIdentical (a[static_cast<size_t> (k)], b[static_cast<size_t> (k)], numChannels, n))
                        << "slot " << k << " block " << block << " (" << n << " samples)";

                // A reset of all slots part-way through, so later blocks check that both sides
                // restart from the same cleared state.
                if (block == 25)
                    for (int k = 0; k < numSlots; ++k)
                    {
                        fast[static_cast<size_t> (k)]->reset();
                        reference[static_cast<size_t> (k)]->reset();
                    }
            }
        }
}
} // namespace
