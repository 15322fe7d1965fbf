// The plate's chunked path against the straightforward per-sample plate it
// replaced: identical output bits for every rate, block size, setting and signal.
#include "engine/reverb/PlateReverb.h"
#include "tests/engine/reverb/reference/PlateReverbReference.h"
#include "tests/support/BitIdentical.h"
#include "tests/support/EdgeBlockSizes.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace
{
// Noise in ±1; silence; noise scaled to 1e-39, which lies in the float subnormal range; and noise
// scaled to ±1000.
enum class Signal { noise, silence, subnormal, loud };

// The chunked plate and the per-sample reference, always driven by the same calls.
struct Plates
{
    brumo::PlateReverb fast;
    brumo::test::PlateReverbReference reference;

    // The setter is generic and is called once per plate type, so one lambda sets both plates
    // alike.
    template <typename Setter>
    void both (Setter&& set)
    {
        set (fast);
        set (reference);
    }
};

// Draws one random set of settings and applies it to both plates.
void randomSettings (Plates& plates, std::mt19937& random)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    // Values are drawn before the lambda runs. Drawing inside it would give each plate different
    // numbers and break the comparison.
    const float values[] = { unit (random), unit (random), unit (random), unit (random),
                             unit (random), unit (random), unit (random) };
    // Now and then an excursion far beyond the shortest modulated delay, or a
    // negative rate.
    const auto depth = unit (random) < 0.2f ? 4.0f * unit (random) : 0.4f * unit (random);
    // One draw in ten gives a rate of -3.
    const auto rate = unit (random) < 0.1f ? -3.0f : 5.0f * unit (random);
    plates.both ([&] (auto& plate)
    {
        plate.setDamping (values[0]);
        plate.setDecay (values[1]);
        plate.setInputDiffusion1 (values[2]);
        plate.setInputDiffusion2 (values[3]);
        plate.setDecayDiffusion1 (values[4]);
        plate.setDecayDiffusion2 (values[5]);
        plate.setBandwidth (values[6]);
        plate.setModulationDepth (depth);
        plate.setModulationRate (rate);
    });
}

// Fixed settings with the given decay and depth, at rate 1.
void slotSettings (Plates& plates, float decay, float depth)
{
    plates.both ([&] (auto& plate)
    {
        plate.setDamping (0.573f);
        plate.setDecay (decay);
        plate.setInputDiffusion1 (0.567f);
        plate.setInputDiffusion2 (0.661f);
        plate.setDecayDiffusion1 (0.541f);
        plate.setDecayDiffusion2 (0.52f);
        plate.setBandwidth (0.417f);
        plate.setModulationDepth (depth);
        plate.setModulationRate (1.0f);
    });
}

// Silence draws no random numbers, so the generator's sequence depends on the signal kind.
void fill (std::vector<float>& samples, Signal signal, std::mt19937& random)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (auto& s : samples)
    {
        switch (signal)
        {
            case Signal::noise: s = noise (random); break;
            case Signal::silence: s = 0.0f; break;
            case Signal::subnormal: s = noise (random) * 1.0e-39f; break;
            case Signal::loud: s = noise (random) * 1000.0f; break;
        }
    }
}

// Runs both plates over `numSamples` of `signal` in blocks cycling through
// `blockSizes`; every block's output must match bit for bit.
void runBoth (Plates& plates, int numChannels, int numSamples, Signal signal, const std::vector<int>& blockSizes,
              std::mt19937& random, bool changeSettings)
{
    // a feeds the chunked plate and b the reference; both are processed in place.
    std::vector<std::vector<float>> a (static_cast<size_t> (numChannels)), b;
    size_t next = 0;
    for (int done = 0; done < numSamples;)
    {
        // Block sizes repeat in turn, and the last block is cut to what is left. For 100 samples
        // with {64, 4096}, the blocks are 64 then 36.
        const int n = std::min (blockSizes[next++ % blockSizes.size()], numSamples - done);
        for (auto& channel : a)
        {
            channel.resize (static_cast<size_t> (n));
            fill (channel, signal, random);
        }
        // Copies the input so both plates process identical samples.
        b = a;

        // Channel pointers in the form the AudioBlock constructor takes.
        std::vector<float*> pa, pb;
        for (size_t c = 0; c < a.size(); ++c)
        {
            pa.push_back (a[c].data());
            pb.push_back (b[c].data());
        }
        plates.fast.process (juce::dsp::AudioBlock<float> (pa.data(), a.size(), static_cast<size_t> (n)));
        plates.reference.process (juce::dsp::AudioBlock<float> (pb.data(), b.size(), static_cast<size_t> (n)));

        // ASSERT stops at the first differing channel, and the message pinpoints the block.
        for (size_t c = 0; c < a.size(); ++c)
            ASSERT_TRUE (aurelo::test::bitIdentical (a[c], b[c]))
                << "channel " << c << " of the block at sample " << done << " (" << n << " samples)";

        // next counts blocks, so every fifth block brings new random settings to both plates
        // between blocks.
        if (changeSettings && next % 5 == 0)
            randomSettings (plates, random);
        // done advances by the block actually run, which may be shorter at the end.
        done += n;
    }
}

const std::vector<int> blockSizes (std::begin (aurelo::test::edgeBlockSizes), std::end (aurelo::test::edgeBlockSizes));
// Nine sample rates from 8 kHz to 192 kHz.
const double rates[] = { 8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 48000.0, 96000.0, 176400.0, 192000.0 };

TEST (PlateReverbReference, ChunkedPathMatchesThePerSamplePlateAtEveryRate)
{
    // Stereo first, then mono.
    for (const int numChannels : { 2, 1 })
        for (const double rate : rates)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (numChannels) + " channels");
            // The seed comes from the rate and the channel count, so each combination reproduces
            // its signal.
            std::mt19937 random (static_cast<unsigned> (rate) + static_cast<unsigned> (numChannels));
            Plates plates;
            slotSettings (plates, 0.84f, 0.251f);
            // The spec is the rate, a 512-sample block size and two channels.
            plates.both ([&] (auto& plate) { plate.prepare ({ rate, 512, 2 }); });

            // The start glides the modulated delays up from 0 (the per-sample path),
            // then the settled plate runs by stage.
            const auto length = static_cast<int> (0.15 * rate);
            // At 48 kHz the length is 7,200 samples: noise, then 1,800 loud, 3,600 silent and
            // 1,800 subnormal samples.
            runBoth (plates, numChannels, length, Signal::noise, blockSizes, random, false);
            runBoth (plates, numChannels, length / 4, Signal::loud, { 512, 33 }, random, false);
            runBoth (plates, numChannels, length / 2, Signal::silence, { 64, 4096 }, random, false);
            runBoth (plates, numChannels, length / 4, Signal::subnormal, { 7, 511 }, random, false);
            // A fatal failure inside runBoth only leaves that function, so this check ends the
            // loops.
            if (HasFatalFailure())
                return;
        }
}

// The plates start prepared at 44.1 kHz. Each pass then runs, resets, and re-prepares at the next
// rate, with settings changing every fifth block throughout.
TEST (PlateReverbReference, SettingsChangedBetweenBlocksResetAndRePrepare)
{
    std::mt19937 random (42);
    Plates plates;
    plates.both ([&] (auto& plate) { plate.prepare ({ 44100.0, 512, 2 }); });
    for (const double rate : { 48000.0, 8000.0, 192000.0, 11025.0, 96000.0, 176400.0, 22050.0, 44100.0 })
    {
        SCOPED_TRACE (juce::String (rate) + " Hz");
        const auto length = static_cast<int> (0.1 * rate);
        // Still prepared at the previous pass's rate (44.1 kHz on the first pass); length is
        // counted at the new rate.
        runBoth (plates, 2, length, Signal::noise, blockSizes, random, true);

        plates.both ([] (auto& plate) { plate.reset(); });  // as a release does
        runBoth (plates, 2, length / 2, Signal::noise, { 33, 512, 1 }, random, true);

        // Re-prepared mid-stream at this pass's rate, then run in very uneven blocks.
        plates.both ([&] (auto& plate) { plate.prepare ({ rate, 512, 2 }); });
        runBoth (plates, 2, length, Signal::noise, { 4096, 32, 7 }, random, true);
        // Stops the rate loop after a fatal failure inside runBoth.
        if (HasFatalFailure())
            return;
    }
}
// Three plates side by side through processGroup against three reference plates,
// each on its own: the slots' settings (same LFO, different depths), equal settings
// (whole glides shared), plates thrown out of step by a reset of one or by another
// rate, settings changed for one plate, blocks of different lengths in one group,
// mono and stereo, at every rate.
struct Group
{
    // Three plates per group, each with its own reference.
    static constexpr size_t size = 3;
    brumo::PlateReverb fast[size];
    brumo::test::PlateReverbReference reference[size];

    template <typename Setter>
    void each (size_t i, Setter&& set)
    {
        set (fast[i]);
        set (reference[i]);
    }

    // Damping and decay grow with the index, so plate 2 gets decay 0.82 while plate 0 gets 0.42.
    void settings (size_t i, float depth, float rate = 1.0f)
    {
        each (i, [&] (auto& plate)
        {
            plate.setDamping (0.56f + 0.01f * static_cast<float> (i));
            plate.setDecay (0.42f + 0.2f * static_cast<float> (i));
            plate.setInputDiffusion1 (0.569f);
            plate.setInputDiffusion2 (0.551f);
            plate.setDecayDiffusion1 (0.468f);
            plate.setDecayDiffusion2 (0.516f);
            plate.setBandwidth (0.805f);
            plate.setModulationDepth (depth);
            plate.setModulationRate (rate);
        });
    }

    // Blocks of `sizes[i]` samples per plate (cycled), `numSamples` in all for plate 0.
    void run (int numChannels, int numSamples, Signal signal, const std::vector<std::array<int, size>>& sizes,
              std::mt19937& random)
    {
        size_t next = 0;
        for (int done = 0; done < numSamples;)
        {
            // One row gives each plate its own block length for this round.
            const auto& lengths = sizes[next++ % sizes.size()];
            // Room for two channels per plate; mono uses only channel 0.
            std::vector<float> a[size][2], b[size][2];
            float* pa[size][2];
            float* pb[size][2];
            juce::dsp::AudioBlock<float> blocks[size];
            for (size_t i = 0; i < size; ++i)
            {
                for (int c = 0; c < numChannels; ++c)
                {
                    auto& channel = a[i][c];
                    channel.resize (static_cast<size_t> (lengths[i]));
                    fill (channel, signal, random);
                    b[i][c] = channel;
                    pa[i][c] = a[i][c].data();
                    pb[i][c] = b[i][c].data();
                }
                // The chunked plates' blocks wait for processGroup, while each reference plate
                // processes its block alone at once.
                blocks[i] = juce::dsp::AudioBlock<float> (pa[i], static_cast<size_t> (numChannels), static_cast<size_t> (lengths[i]));
                reference[i].process (juce::dsp::AudioBlock<float> (pb[i], static_cast<size_t> (numChannels),
                                                                    static_cast<size_t> (lengths[i])));
            }
            // Plate pointers in the same order as blocks, so plate i processes blocks[i].
            brumo::PlateReverb* const plates[] = { &fast[0], &fast[1], &fast[2] };
            brumo::PlateReverb::processGroup (plates, blocks, size);

            for (size_t i = 0; i < size; ++i)
                for (int c = 0; c < numChannels; ++c)
                    ASSERT_TRUE (aurelo::test::bitIdentical (a[i][c], b[i][c]))
                        << "plate " << i << ", channel " << c << ", block at sample " << done;
            // Progress counts plate 0's samples only. A zero-length row for plate 0 adds nothing,
            // and the next row moves on.
            done += lengths[0];
        }
    }
};

TEST (PlateReverbReference, GroupOfPlatesMatchesEachPlateOnItsOwn)
{
    // Equal lengths for all three plates, from single samples to 4,096.
    const std::vector<std::array<int, Group::size>> same { { 1, 1, 1 },     { 7, 7, 7 },       { 32, 32, 32 },
                                                           { 33, 33, 33 },  { 64, 64, 64 },    { 511, 511, 511 },
                                                           { 512, 512, 512 }, { 4096, 4096, 4096 } };
    // Unequal lengths in one group, including an empty block for plate 0.
    const std::vector<std::array<int, Group::size>> mixed { { 33, 64, 7 }, { 512, 1, 100 }, { 0, 32, 31 } };

    for (const int numChannels : { 2, 1 })
        for (const double rate : rates)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (numChannels) + " channels");
            // Seeded from the rate and the channel count, different from the single-plate test's
            // seed.
            std::mt19937 random (static_cast<unsigned> (rate) + 7u * static_cast<unsigned> (numChannels));
            Group group;
            // Different depths at the same rate: one LFO speed, different excursions.
            const float depths[] = { 0.232f, 0.303f, 0.251f };
            for (size_t i = 0; i < Group::size; ++i)
            {
                group.settings (i, depths[i]);
                group.each (i, [&] (auto& plate) { plate.prepare ({ rate, 512, 2 }); });
            }
            // 0.05 s of samples, such as 2,400 at 48 kHz.
            const auto length = static_cast<int> (0.05 * rate);
            group.run (numChannels, length, Signal::noise, same, random);
            group.run (numChannels, length / 4, Signal::loud, mixed, random);

            // Equal settings: the plates glide alike and share their glides.
            for (size_t i = 0; i < Group::size; ++i)
            {
                // Equal settings, then a reset of all three, so their glides start together.
                group.settings (i, 0.251f);
                group.each (i, [] (auto& plate) { plate.reset(); });
            }
            group.run (numChannels, length, Signal::noise, same, random);
            group.run (numChannels, length / 4, Signal::silence, mixed, random);

            // Out of step: one plate reset, then one with another rate and depth.
            group.each (1, [] (auto& plate) { plate.reset(); });
            // Plate 1 restarts its glide while the others are settled.
            group.run (numChannels, length / 2, Signal::subnormal, same, random);
            // Only plate 2 changes, to depth 0.9 and rate 2.5.
            group.settings (2, 0.9f, 2.5f);
            group.run (numChannels, length / 2, Signal::noise, mixed, random);
            group.settings (2, 0.251f);
            // Plate 2 is prepared at 48 kHz, or at 44.1 kHz when the group runs at 48 kHz, so it
            // always runs at a rate different from the others.
            group.each (2, [&] (auto& plate) { plate.prepare ({ rate == 48000.0 ? 44100.0 : 48000.0, 512, 2 }); });
            group.run (numChannels, length / 2, Signal::noise, same, random);
            // Ends the loops after a fatal failure inside run.
            if (HasFatalFailure())
                return;
        }
}
} // namespace
