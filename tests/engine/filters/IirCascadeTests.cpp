/*
 * Checks brumo::IirCascade and brumo::StereoIirFilter against JUCE's IIR filters, requiring
 * bit-identical samples and the same running state from block to block. designFor picks one of six
 * biquad kinds by index. fill writes one of eight test signals, some of which change with the
 * block index. Series keeps matching JUCE and fast filters, plus raw pointers for the cascade
 * calls. The tests cover series chains with and without wide vectors, a parallel bank reading one
 * input, independent filters on their own blocks, and a series with a one-channel branch; retunes
 * between blocks keep the state.
 */
#include "engine/filters/IirCascade.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/BitIdentical.h"
#include "tests/support/EdgeBlockSizes.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

// The framework's own per-channel filters (one coefficient set shared by the channels)
// are the reference: the fast path must give the same bits for every sample and keep
// the same running state from block to block.
namespace
{
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;
using FrameworkFilter = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

// The rates run from 8000 Hz, where the clamp in designFor pulls several designs down, to 192 kHz.
const double rates[] = { 8000.0, 44100.0, 48000.0, 96000.0, 176400.0, 192000.0 };

// A design of each kind the chain uses, at a frequency that depends on the index.
std::array<float, 6> designFor (int kind, double rate, float variation)
{
    // Caps a frequency at 0.45 of the rate: at 8000 Hz, both the 12 kHz low-pass and the 8450 Hz
    // high shelf land at 3600 Hz.
    const auto f = [rate] (float hz) { return static_cast<float> (std::min<double> (hz, 0.45 * rate)); };
    // Taking kind modulo 6 lets any section index pick a design; section 7, for example, repeats
    // kind 1, the low shelf.
    switch (kind % 6)
    {
        case 0: return ArrayCoefficients::makeHighPass (rate, f (90.0f * variation), 0.70710677f);
        // variation scales the gain factor as well as the frequency, so a retune with 0.5 gives a
        // 50 Hz shelf with gain factor 1.25.
        case 1: return ArrayCoefficients::makeLowShelf (rate, f (100.0f * variation), 0.45f, 2.5f * variation);
        case 2: return ArrayCoefficients::makePeakFilter (rate, f (700.0f * variation), 0.35f, 0.4f * variation);
        case 3: return ArrayCoefficients::makeLowPass (rate, f (12000.0f * variation), 0.70710677f);
        case 4: return ArrayCoefficients::makeBandPass (rate, f (4200.0f * variation), 1.1f);
        default: return ArrayCoefficients::makeHighShelf (rate, f (8450.0f * variation), 0.7f, 3.0f * variation);
    }
}

// Blocks that hold one value throughout (silence, -0, DC) take a settling shortcut when
// the filters come to rest within a few samples, so they are in the table on cleared
// and on busy state.
enum class Signal { noise, silence, denormal, loudThenSilence, impulse, negativeZero, dc, noiseThenDc };

// blockIndex lets some signals change over a run, so the first blocks differ from the later ones.
void fill (juce::AudioBuffer<float>& buffer, Signal kind, std::mt19937& rng, int blockIndex)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            float v = 0.0f;
            switch (kind)
            {
                case Signal::noise: v = noise (rng); break;
                case Signal::silence: v = 0.0f; break;
                // Noise scaled by 1e-38 mostly falls below the smallest normal float, so most
                // samples are subnormal.
                case Signal::denormal: v = noise (rng) * 1.0e-38f; break;
                // Two blocks of noise at four times full scale leave the filters busy, and the
                // silence that follows lets them decay.
                case Signal::loudThenSilence: v = blockIndex < 2 ? 4.0f * noise (rng) : 0.0f; break;
                // A single unit sample at the start of the first block, with zeros everywhere
                // after it.
                case Signal::impulse: v = (blockIndex == 0 && i == 0) ? 1.0f : 0.0f; break;
                case Signal::negativeZero: v = -0.0f; break;
                // A constant for each channel: 0.25 on channel 0 and a tiny negative value on
                // channel 1.
                case Signal::dc: v = c == 0 ? 0.25f : -1.0e-30f; break;
                // Two noise blocks, then constant blocks alternating between 0 and -0.5, so each
                // constant starts from busy state.
                case Signal::noiseThenDc: v = blockIndex < 2 ? noise (rng) : (blockIndex % 2 == 0 ? 0.0f : -0.5f); break;
            }
            buffer.setSample (c, i, v);
        }
}

struct Series
{
    // Each section gets a JUCE filter and a fast filter prepared with the same spec; pointers
    // lists the fast ones in order for the cascade calls.
    Series (int sections, int channels, double rate)
    {
        const juce::dsp::ProcessSpec spec { rate, 4096, (juce::uint32) channels };
        for (int k = 0; k < sections; ++k)
        {
            framework.push_back (std::make_unique<FrameworkFilter>());
            fast.push_back (std::make_unique<brumo::StereoIirFilter>());
            framework.back()->prepare (spec);
            fast.back()->prepare (spec);
            pointers.push_back (fast.back().get());
        }
    }

    // Gives section k design kind k on both sides from one array, so their coefficients match
    // exactly.
    void design (double rate, float variation)
    {
        for (size_t k = 0; k < fast.size(); ++k)
        {
            const auto d = designFor ((int) k, rate, variation);
            *framework[k]->state = d;
            *fast[k]->state = d;
        }
    }

    std::vector<std::unique_ptr<FrameworkFilter>> framework;
    std::vector<std::unique_ptr<brumo::StereoIirFilter>> fast;
    // Non-owning pointers into fast, valid as long as the unique_ptrs that own the filters live.
    std::vector<brumo::StereoIirFilter*> pointers;
};
} // namespace

// Runs every section count, channel count, rate and signal through two rounds of edge block sizes,
// using the JUCE filters applied one after another as the reference.
static void seriesMatchesTheFrameworkFilters()
{
    std::mt19937 rng (17);
    // Counts finished rounds, so the check at the end fails if the nested lists leave nothing to
    // run.
    int cases = 0;
    for (const int sections : { 1, 2, 3, 4, 7, 8, 9 })
        for (const int channels : { 1, 2 })
            for (const double rate : rates)
                for (const Signal kind : { Signal::noise, Signal::silence, Signal::denormal, Signal::loudThenSilence,
                                           Signal::impulse, Signal::negativeZero, Signal::dc, Signal::noiseThenDc })
                {
                    Series series (sections, channels, rate);
                    series.design (rate, 1.0f);
                    for (int round = 0; round < 2; ++round)
                    {
                        // blockIndex restarts each round, so signals that change over time start
                        // over after the re-prepare.
                        int blockIndex = 0;
                        for (const int n : aurelo::test::edgeBlockSizes)
                        {
                            // Only series of one to four sections see the 4096-sample block.
                            if (n == 4096 && sections > 4)
                                continue;
                            juce::AudioBuffer<float> reference (channels, n), fast (channels, n);
                            // Post-increment: fill sees the 0-based index, while the retune check
                            // below sees the count of blocks done. After the third block, for
                            // example, variation is 0.5 + 0.25 * 3 = 1.25.
                            fill (reference, kind, rng, blockIndex++);
                            fast.makeCopyOf (reference);

                            auto referenceBlock = juce::dsp::AudioBlock<float> (reference);
                            for (auto& filter : series.framework)
                                filter->process (juce::dsp::ProcessContextReplacing<float> (referenceBlock));
                            // The cascade takes the pointer array and the section count and
                            // filters the block in place.
                            brumo::IirCascade::process (series.pointers.data(), sections, juce::dsp::AudioBlock<float> (fast));

                            ASSERT_TRUE (aurelo::test::bitIdentical (fast, reference, channels, reference.getNumSamples()))
                                << sections << " sections, " << channels << " ch, " << rate << " Hz, block " << n;

                            // A retune between blocks replaces coefficients and keeps the state.
                            if (blockIndex % 3 == 0)
                                series.design (rate, 0.5f + 0.25f * (float) (blockIndex % 4));
                        }

                        // Release and re-prepare: both sides start from a cleared state.
                        const juce::dsp::ProcessSpec spec { rate, 4096, (juce::uint32) channels };
                        for (size_t k = 0; k < series.fast.size(); ++k)
                        {
                            // The first round resets both sides before preparing them; the second
                            // round only prepares them.
                            if (round == 0)
                            {
                                series.framework[k]->reset();
                                series.fast[k]->reset();
                            }
                            series.framework[k]->prepare (spec);
                            series.fast[k]->prepare (spec);
                        }
                        ++cases;
                    }
                }
    // Fails if the loops ran no cases at all.
    EXPECT_GT (cases, 0);
}

TEST (IirCascade, ExtraBlockChannelsAreLeftAloneAndSingleFiltersMatch)
{
    // A filter prepared for one channel filters only the first channel of a stereo block.
    FrameworkFilter reference;
    brumo::StereoIirFilter fast;
    // The filters are prepared for one channel, while the blocks below have two.
    const juce::dsp::ProcessSpec spec { 48000.0, 512, 1 };
    reference.prepare (spec);
    fast.prepare (spec);
    *reference.state = designFor (3, 48000.0, 1.0f);
    *fast.state = designFor (3, 48000.0, 1.0f);

    std::mt19937 rng (5);
    juce::AudioBuffer<float> a (2, 100), b (2, 100);
    fill (a, Signal::noise, rng, 0);
    b.makeCopyOf (a);

    // The reference filters only a one-channel view of a, so its second channel keeps the input.
    // The fast filter must leave b's second channel untouched in the same way, which is why both
    // channels are compared.
    auto monoView = juce::dsp::AudioBlock<float> (a).getSubsetChannelBlock (0, 1);
    reference.process (juce::dsp::ProcessContextReplacing<float> (monoView));
    auto fastBlock = juce::dsp::AudioBlock<float> (b);
    fast.process (juce::dsp::ProcessContextReplacing<float> (fastBlock));
    EXPECT_TRUE (aurelo::test::bitIdentical (b, a, 2, a.getNumSamples()));
}

// Runs a bank of filters that all read the same input and write their own outputs. Each band and
// channel is compared against a separate JUCE filter for that channel.
static void parallelBankMatchesSeparateFrameworkFilters()
{
    std::mt19937 rng (9);
    for (const int bands : { 1, 3, 5 })
        for (const int channels : { 1, 2 })
            for (const double rate : rates)
                for (const Signal kind : { Signal::noise, Signal::silence, Signal::negativeZero, Signal::loudThenSilence,
                                           Signal::noiseThenDc })
            {
                const juce::dsp::ProcessSpec monoSpec { rate, 4096, 1 };
                std::vector<std::vector<juce::dsp::IIR::Filter<float>>> reference ((size_t) bands);
                std::vector<brumo::StereoIirFilter> fast ((size_t) bands);
                std::vector<brumo::StereoIirFilter*> pointers;
                for (int k = 0; k < bands; ++k)
                {
                    // k + 1 skips kind 0, so the bands run through low shelf, peak, low-pass,
                    // band-pass and high shelf.
                    const auto d = designFor (k + 1, rate, 1.0f);
                    for (int c = 0; c < channels; ++c)
                    {
                        // Each channel gets its own JUCE filter with its own coefficient object,
                        // prepared for one channel.
                        reference[(size_t) k].emplace_back (new juce::dsp::IIR::Coefficients<float> (d));
                        reference[(size_t) k].back().prepare (monoSpec);
                    }
                    *fast[(size_t) k].state = d;
                    fast[(size_t) k].prepare ({ rate, 4096, (juce::uint32) channels });
                    pointers.push_back (&fast[(size_t) k]);
                }

                int blockIndex = 0;
                for (const int n : aurelo::test::edgeBlockSizes)
                {
                    // The outputs are laid out band by band, with band k, channel c at buffer
                    // channel k * channels + c; with two channels, band 2 channel 1 is channel 5.
                    juce::AudioBuffer<float> input (channels, n), expected (bands * channels, n), actual (bands * channels, n);
                    fill (input, kind, rng, blockIndex++);

                    for (int k = 0; k < bands; ++k)
                        for (int c = 0; c < channels; ++c)
                        {
                            // The reference reads the shared input without changing it and writes
                            // to its own output channel, as the bank does.
                            const float* in[] = { input.getReadPointer (c) };
                            float* out[] = { expected.getWritePointer (k * channels + c) };
                            juce::dsp::AudioBlock<const float> inBlock (in, 1, (size_t) n);
                            juce::dsp::AudioBlock<float> outBlock (out, 1, (size_t) n);
                            reference[(size_t) k][(size_t) c].process (juce::dsp::ProcessContextNonReplacing<float> (inBlock, outBlock));
                        }

                    std::vector<std::array<float*, 2>> perBand ((size_t) bands);
                    std::vector<float* const*> outputs;
                    for (int k = 0; k < bands; ++k)
                    {
                        // Each band gets a two-entry pointer array, whose second entry is null for
                        // mono.
                        perBand[(size_t) k] = { actual.getWritePointer (k * channels), channels > 1 ? actual.getWritePointer (k * channels + 1) : nullptr };
                        outputs.push_back (perBand[(size_t) k].data());
                    }
                    {
                        // The guard covers only the cascade call, so the test's own vectors may
                        // allocate.
                        aurelo::test::AllocationGuard guard;
                        brumo::IirCascade::processParallel (pointers.data(), bands, input.getArrayOfReadPointers(), outputs.data(),
                                                            channels, n);
                    }
                    ASSERT_TRUE (aurelo::test::bitIdentical (actual, expected, bands * channels, expected.getNumSamples())) << bands << " bands, " << channels << " ch, block " << n;
                }
            }
}

// Gives each filter its own block and channel count and runs them all in one processSideBySide
// call. Each is then checked against a JUCE filter run alone.
static void sideBySideFiltersMatchTheFrameworkFilters()
{
    std::mt19937 rng (21);
    for (const int count : { 1, 2, 3, 4, 5 })
        for (const double rate : rates)
            for (const Signal kind : { Signal::noise, Signal::loudThenSilence, Signal::denormal, Signal::dc })
            {
                // Mono and stereo filters mixed; each filter on its own block.
                std::vector<std::unique_ptr<FrameworkFilter>> framework;
                std::vector<brumo::StereoIirFilter> fast ((size_t) count);
                std::vector<brumo::StereoIirFilter*> pointers;
                std::vector<int> channels;
                for (int k = 0; k < count; ++k)
                {
                    // Filters 1 and 4 are mono and the rest stereo, so filters of mixed widths
                    // share one call.
                    channels.push_back (k % 3 == 1 ? 1 : 2);
                    const juce::dsp::ProcessSpec spec { rate, 4096, (juce::uint32) channels.back() };
                    framework.push_back (std::make_unique<FrameworkFilter>());
                    framework.back()->prepare (spec);
                    fast[(size_t) k].prepare (spec);
                    pointers.push_back (&fast[(size_t) k]);
                }

                int blockIndex = 0;
                for (int round = 0; round < 2; ++round)
                    for (const int n : aurelo::test::edgeBlockSizes)
                    {
                        // This also runs at blockIndex 0, so the first block already uses these
                        // designs.
                        if (blockIndex % 3 == 0) // retune between blocks, keeping the state
                            for (int k = 0; k < count; ++k)
                            {
                                // Adding blockIndex shifts each filter's kind at every retune, and
                                // variation takes values from 0.5 to 1.25 in steps of 0.25.
                                const auto d = designFor (k + blockIndex, rate, 0.5f + 0.25f * (float) (blockIndex % 4));
                                *framework[(size_t) k]->state = d;
                                *fast[(size_t) k].state = d;
                            }

                        std::vector<juce::AudioBuffer<float>> expected, actual;
                        std::vector<juce::dsp::AudioBlock<float>> blocks;
                        for (int k = 0; k < count; ++k)
                        {
                            expected.emplace_back (channels[(size_t) k], n);
                            // Every filter gets the same signal kind and block index, but its own
                            // random draws.
                            fill (expected.back(), kind, rng, blockIndex);
                            actual.emplace_back();
                            actual.back().makeCopyOf (expected.back());
                        }
                        for (int k = 0; k < count; ++k)
                        {
                            auto block = juce::dsp::AudioBlock<float> (expected[(size_t) k]);
                            framework[(size_t) k]->process (juce::dsp::ProcessContextReplacing<float> (block));
                            // blocks holds views of the actual buffers, which stay in place
                            // because actual is fully built before this loop.
                            blocks.emplace_back (actual[(size_t) k]);
                        }
                        {
                            aurelo::test::AllocationGuard guard;
                            brumo::IirCascade::processSideBySide (pointers.data(), blocks.data(), count);
                        }
                        for (int k = 0; k < count; ++k)
                            ASSERT_TRUE (aurelo::test::bitIdentical (actual[(size_t) k], expected[(size_t) k], channels[(size_t) k], expected[(size_t) k].getNumSamples()))
                                << count << " filters, filter " << k << ", " << rate << " Hz, block " << n;
                        ++blockIndex;

                        // blockIndex is not reset between rounds, so this happens only once, after
                        // the fifth block.
                        if (blockIndex == 5) // as a release does
                            for (int k = 0; k < count; ++k)
                            {
                                framework[(size_t) k]->reset();
                                fast[(size_t) k].reset();
                            }
                    }
            }
}

// Every series case with the eight-lane kernels (where the processor has them) and with
// the four-lane ones.
class IirCascadeLanes : public ::testing::TestWithParam<bool>
{
protected:
    // A parameter of true allows the eight-lane kernels, and false keeps the four-lane ones.
    void SetUp() override { brumo::IirCascade::allowWideVectors (GetParam()); }
    // Leaves wide vectors allowed, so later tests do not inherit the four-lane setting.
    void TearDown() override { brumo::IirCascade::allowWideVectors (true); }
};

TEST_P (IirCascadeLanes, SeriesMatchesTheFrameworkFiltersBitForBit) { seriesMatchesTheFrameworkFilters(); }

TEST (IirCascade, ParallelBankMatchesSeparateFrameworkFiltersAndAllocatesNothing)
{
    parallelBankMatchesSeparateFrameworkFilters();
}

TEST (IirCascade, SideBySideFiltersMatchTheFrameworkFiltersRunAlone) { sideBySideFiltersMatchTheFrameworkFilters(); }

// Names the two cases wide and fourLane in the test output.
INSTANTIATE_TEST_SUITE_P (WideAndFourLane, IirCascadeLanes, ::testing::Values (true, false),
                          [] (const ::testing::TestParamInfo<bool>& info) { return info.param ? "wide" : "fourLane"; });

// A series with a one-channel branch off its last filter's first channel, against the
// framework's filters in series and a framework filter run afterwards over a copy of
// that channel.
TEST (IirCascade, SeriesWithBranchMatchesTheFrameworkFiltersAndACopy)
{
    std::mt19937 rng (33);
    for (const int sections : { 1, 2, 3, 7, 8 })
        for (const int channels : { 1, 2 })
            for (const double rate : rates)
                for (const Signal kind : { Signal::noise, Signal::loudThenSilence, Signal::denormal, Signal::silence, Signal::noiseThenDc })
                {
                    Series series (sections, channels, rate);
                    series.design (rate, 1.0f);
                    juce::dsp::IIR::Filter<float> frameworkBranch;
                    brumo::StereoIirFilter branch;
                    const juce::dsp::ProcessSpec monoSpec { rate, 4096, 1 };
                    // Variation 80 puts the high-pass at 7200 Hz, which the clamp lowers to 3600
                    // Hz at 8000 Hz.
                    frameworkBranch.coefficients = new juce::dsp::IIR::Coefficients<float> (designFor (0, rate, 80.0f));
                    frameworkBranch.prepare (monoSpec);
                    *branch.state = designFor (0, rate, 80.0f);
                    branch.prepare (monoSpec);

                    int blockIndex = 0;
                    for (const int n : aurelo::test::edgeBlockSizes)
                    {
                        // Series of seven and eight sections skip the largest block.
                        if (n == 4096 && sections > 3)
                            continue;
                        juce::AudioBuffer<float> reference (channels, n), fast (channels, n), referenceBranch (1, n), fastBranch (1, n);
                        fill (reference, kind, rng, blockIndex++);
                        fast.makeCopyOf (reference);

                        auto referenceBlock = juce::dsp::AudioBlock<float> (reference);
                        for (auto& filter : series.framework)
                            filter->process (juce::dsp::ProcessContextReplacing<float> (referenceBlock));
                        // The branch reference starts from channel 0 of the finished series
                        // output.
                        referenceBranch.copyFrom (0, 0, reference, 0, 0, n);
                        auto branchBlock = juce::dsp::AudioBlock<float> (referenceBranch);
                        frameworkBranch.process (juce::dsp::ProcessContextReplacing<float> (branchBlock));

                        {
                            aurelo::test::AllocationGuard guard;
                            // Runs the series in place on fast and writes the branch filter's
                            // output for the last section's first channel into fastBranch.
                            brumo::IirCascade::processWithBranch (series.pointers.data(), sections, juce::dsp::AudioBlock<float> (fast),
                                                                  branch, fastBranch.getWritePointer (0));
                        }

                        ASSERT_TRUE (aurelo::test::bitIdentical (fast, reference, channels, reference.getNumSamples())) << sections << " sections, " << channels << " ch, " << rate << " Hz, block " << n;
                        ASSERT_TRUE (aurelo::test::bitIdentical (fastBranch, referenceBranch, 1, referenceBranch.getNumSamples())) << sections << " sections, " << channels << " ch, " << rate << " Hz, block " << n;

                        // Retunes touch only the series, so the branch keeps its high-pass design.
                        if (blockIndex % 3 == 0)
                            series.design (rate, 0.5f + 0.25f * (float) (blockIndex % 4));
                        if (blockIndex == 5) // as a release does
                        {
                            for (size_t k = 0; k < series.fast.size(); ++k)
                            {
                                series.framework[k]->reset();
                                series.fast[k]->reset();
                            }
                            // The branch filters are reset together with the series, so all state
                            // restarts at the same block.
                            frameworkBranch.reset();
                            branch.reset();
                        }
                    }
                }
}
