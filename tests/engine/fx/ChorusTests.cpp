/*
 * Checks brumo::Chorus against juce::dsp::Chorus by giving both the same buffer copy and the same
 * setter calls before each block, and requiring bit-identical output. The first test drives random
 * setting changes, input shapes and resets across a table of rates, block sizes, channel counts
 * and denormal modes, then re-prepares the same objects at a second rate. The second test holds a
 * long silence while the settings move. Further tests check that an oversized block equals the
 * framework run in prepared-size pieces, that an unprepared chorus leaves audio alone, and that
 * processing allocates nothing.
 */
#include "engine/fx/Chorus.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/BitIdentical.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <random>

// The chorus must give exactly the framework chorus's output, block for block, while
// its settings move, across rates, block sizes and channel counts, and after a reset
// or a new prepare.
namespace
{
// One sweep configuration: the first prepare rate, block size, channel count, denormal mode for
// the run, and the rate of the second prepare on the same objects.
struct Case
{
    double rate;
    int blockSize;
    int channels;
    // Passed to disableDenormalisedNumberSupport, so both effects run under the same
    // floating-point mode; two cases keep denormals.
    bool flushDenormals;
    double rePrepareRate;
};

TEST (Chorus, MatchesTheFrameworkChorusBitForBit)
{
    // Block sizes include 1, the odd sizes 7, 33 and 511, and 4096, spread over rates from 8 kHz
    // to 192 kHz; in every case the second rate differs from the first.
    const Case cases[] {
        { 8000.0, 1, 1, true, 11025.0 },     { 11025.0, 7, 1, true, 8000.0 },     { 22050.0, 32, 2, true, 44100.0 },
        { 44100.0, 33, 1, false, 48000.0 },  { 48000.0, 64, 1, true, 96000.0 },  { 48000.0, 511, 2, true, 44100.0 },
        { 96000.0, 512, 1, true, 48000.0 },  { 176400.0, 512, 1, true, 192000.0 }, { 192000.0, 4096, 2, false, 8000.0 },
        { 8000.0, 4096, 1, true, 192000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.blockSize << " samples, " << c.channels << " channels");
        // Set for the case and turned back off once the case finishes, so the mode does not carry
        // into later cases.
        juce::FloatVectorOperations::disableDenormalisedNumberSupport (c.flushDenormals);
        // Seeded from rate plus block size, so each case is reproducible; 48000 Hz with 64 samples
        // gives seed 48064.
        std::mt19937 random (static_cast<unsigned> (c.rate) + static_cast<unsigned> (c.blockSize));
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        // Maps the [-1, 1) draw onto [0, 1).
        const auto unit = [&] { return 0.5f + 0.5f * uniform (random); };

        // Both objects are kept through the two prepares, so the second prepare must bring a used
        // chorus into the same state as the used framework chorus.
        juce::dsp::Chorus<float> framework;
        brumo::Chorus chorus;

        // As the processor sets them every block.
        float rate = 0.6f, depth = 0.25f, centreDelay = 5.7f, feedback = 0.2f, mix = 0.25f;
        // The same values in the same order go to both effects, so any divergence comes from
        // processing, not from how the settings arrive.
        const auto apply = [&] (auto& effect) {
            effect.setMix (mix);
            effect.setRate (rate);
            effect.setFeedback (feedback);
            effect.setCentreDelay (centreDelay);
            effect.setDepth (depth);
        };

        // Two passes on the same objects: first the case's rate, then its re-prepare rate.
        for (const auto sampleRate : { c.rate, c.rePrepareRate })
        {
            const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (c.blockSize), static_cast<juce::uint32> (c.channels) };
            framework.prepare (spec);
            chorus.prepare (spec);

            juce::AudioBuffer<float> a (c.channels, c.blockSize), b (c.channels, c.blockSize);
            // About half a second of blocks plus three; at 48000 Hz with 511 samples, 24000 / 511
            // = 46, so 49 blocks.
            const int numBlocks = static_cast<int> (0.5 * sampleRate) / c.blockSize + 3;
            int inputKind = 0;
            for (int block = 0; block < numBlocks; ++block)
            {
                // About every 30 ms something changes: the amount on and off, the rate
                // (a frequency ramp), depth, feedback (negative too), centre delay.
                if (random() % static_cast<unsigned> (std::max (1, static_cast<int> (0.03 * sampleRate) / c.blockSize)) == 0)
                {
                    // A change happens with chance 1 in max(1, blocks per 30 ms); at 48000 Hz and
                    // 64 samples 1440 / 64 = 22, so about every 22nd block, while blocks of 30 ms
                    // or longer can change on every block.
                    switch (random() % 8)
                    {
                        // A non-zero mix goes to zero and a zero mix to a random value below 0.5,
                        // so the wet path is switched fully off and back on.
                        case 0: mix = mix > 0.0f ? 0.0f : 0.5f * unit(); break;
                        case 1: rate = 5.0f * unit(); break;
                        case 2: depth = unit(); break;
                        // Feedback draws from the whole [-1, 1) range, so negative feedback is
                        // covered.
                        case 3: feedback = uniform (random); break;
                        // Centre delay from 1 up to 99 ms.
                        case 4: centreDelay = 1.0f + 98.0f * unit(); break;
                        // Picks one of the five input shapes built below.
                        case 5: inputKind = static_cast<int> (random() % 5); break;
                        // Both effects are reset at the same block, so reset must clear the same
                        // state in each.
                        case 6:
                            framework.reset();
                            chorus.reset();
                            break;
                        default: centreDelay = 0.5f; break; // clamped to 1 ms
                    }
                }

                for (int ch = 0; ch < c.channels; ++ch)
                    for (int i = 0; i < c.blockSize; ++i)
                    {
                        const auto x = uniform (random);
                        // Five shapes: scaled noise, silence, a signed zero following the noise's
                        // sign, denormal-range values, and noise eight times hotter than full
                        // scale. The noise is drawn for every shape, so the random sequence, and
                        // with it the later setting changes, does not depend on the shape.
                        const float values[] { 0.7f * x, 0.0f, x < 0.0f ? -0.0f : 0.0f, 1.0e-39f * x, 8.0f * x };
                        a.setSample (ch, i, values[inputKind]);
                    }
                // An exact copy, so both effects start each block from the same bits.
                b.makeCopyOf (a);

                apply (framework);
                apply (chorus);
                juce::dsp::AudioBlock<float> blockA (a), blockB (b);
                framework.process (juce::dsp::ProcessContextReplacing<float> (blockA));
                chorus.process (juce::dsp::ProcessContextReplacing<float> (blockB));

                // Stops the case at the first differing block and names the block and rate.
                ASSERT_TRUE (aurelo::test::bitIdentical (b, a)) << "block " << block << " at " << sampleRate << " Hz";
            }
        }
        juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);
    }
}

// Voice, then silence long enough for the line to hold nothing but zeros (where the
// chorus only moves its oscillator and ramps on), with the settings moving during the
// silence, then voice again: still the framework's output bit for bit.
TEST (Chorus, MatchesTheFrameworkThroughLongSilence)
{
    // One silence scenario: rate, block size, channel count and the feedback switched in halfway
    // through the first second of silence.
    struct SilenceCase
    {
        const char* name;
        double rate;
        int blockSize;
        int channels;
        float feedbackInSilence;
    };
    const SilenceCase cases[] { { "mono, 48 kHz", 48000.0, 512, 1, 0.2f },
                                { "stereo, 44.1 kHz, ragged blocks", 44100.0, 100, 2, 0.2f },
                                { "negative feedback", 48000.0, 64, 1, -0.3f },
                                { "no feedback, 8 kHz, one sample", 8000.0, 1, 1, 0.0f },
                                { "192 kHz, long blocks", 192000.0, 4096, 2, 0.5f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Keeps denormals flushed for this scope, for both effects alike.
        const juce::ScopedNoDenormals noDenormals;
        std::mt19937 random (static_cast<unsigned> (c.blockSize));
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

        juce::dsp::Chorus<float> framework;
        brumo::Chorus chorus;
        const juce::dsp::ProcessSpec spec { c.rate, static_cast<juce::uint32> (c.blockSize), static_cast<juce::uint32> (c.channels) };
        framework.prepare (spec);
        chorus.prepare (spec);

        juce::AudioBuffer<float> a (c.channels, c.blockSize), b (c.channels, c.blockSize);
        // Blocks per second rounded up; 44100 / 100 + 1 = 442.
        const int blocksPerSecond = static_cast<int> (c.rate) / c.blockSize + 1;
        // Seconds of voice, silence, voice.
        const int plan[] { 1, 2, 1 };
        int block = 0;
        for (int stretch = 0; stretch < 3; ++stretch)
        {
            // Each stretch runs its planned seconds in blocks; block keeps counting across
            // stretches for the failure message.
            for (int n = 0; n < plan[stretch] * blocksPerSecond; ++n, ++block)
            {
                const bool silent = stretch == 1;
                // During the silence: the amount off and on, a new rate (a frequency
                // ramp), a new depth (a depth ramp), and the feedback of the case.
                const auto late = silent && n > blocksPerSecond / 2;
                // The mix drops to zero only after the first second of silence, so the last silent
                // second runs dry, while rate, depth and feedback switch halfway into the first
                // silent second.
                const float mix = silent && n > blocksPerSecond ? 0.0f : 0.3f;
                const float rate = late ? 2.5f : 0.6f;
                const float depth = late ? 0.8f : 0.25f;
                const float feedback = late ? c.feedbackInSilence : 0.2f;
                const auto apply = [&] (auto& effect) {
                    effect.setMix (mix);
                    effect.setRate (rate);
                    effect.setFeedback (feedback);
                    // Centre delay stays fixed here, so only the ramps named above move during
                    // silence.
                    effect.setCentreDelay (5.7f);
                    effect.setDepth (depth);
                };
                apply (framework);
                apply (chorus);

                // Silent stretches write exact zeros, and voice stretches write noise at half
                // scale.
                for (int ch = 0; ch < c.channels; ++ch)
                    for (int i = 0; i < c.blockSize; ++i)
                        a.setSample (ch, i, silent ? 0.0f : 0.5f * uniform (random));
                b.makeCopyOf (a);

                juce::dsp::AudioBlock<float> blockA (a), blockB (b);
                framework.process (juce::dsp::ProcessContextReplacing<float> (blockA));
                chorus.process (juce::dsp::ProcessContextReplacing<float> (blockB));
                // Fails on the first block, in any stretch, where the outputs differ.
                ASSERT_TRUE (aurelo::test::bitIdentical (b, a)) << "block " << block;
            }
        }
    }
}

// A block longer than prepared runs in prepared-size pieces (the framework's chorus
// has room for one prepared block only), and an unprepared chorus leaves blocks alone.
TEST (Chorus, LongBlocksRunAsPreparedPieces)
{
    juce::dsp::Chorus<float> framework;
    brumo::Chorus chorus;

    juce::AudioBuffer<float> a (1, 200), b (1, 200);
    juce::Random random (7);
    for (int i = 0; i < 200; ++i)
        a.setSample (0, i, random.nextFloat() - 0.5f);
    b.makeCopyOf (a);
    juce::dsp::AudioBlock<float> untouched (b);
    // Before any prepare, process must leave the block exactly as it was.
    chorus.process (juce::dsp::ProcessContextReplacing<float> (untouched));
    ASSERT_TRUE (aurelo::test::bitIdentical (b, a));

    // Prepared for 64 samples while each block holds 200, so the chorus must split internally into
    // 64, 64, 64 and 8.
    framework.prepare ({ 48000.0, 64, 1 });
    chorus.prepare ({ 48000.0, 64, 1 });
    for (int block = 0; block < 50; ++block)
    {
        for (int i = 0; i < 200; ++i)
            a.setSample (0, i, random.nextFloat() - 0.5f);
        b.makeCopyOf (a);
        framework.setMix (0.4f);
        // The rate jumps from 0.6 to 3.0 at block 20, so a frequency ramp runs across the pieces.
        framework.setRate (block < 20 ? 0.6f : 3.0f);
        framework.setFeedback (0.2f);
        chorus.setMix (0.4f);
        chorus.setRate (block < 20 ? 0.6f : 3.0f);
        chorus.setFeedback (0.2f);

        // The framework gets explicit sub-blocks; the last is 200 - 192 = 8 samples.
        for (int start = 0; start < 200; start += 64)
        {
            auto piece = juce::dsp::AudioBlock<float> (a).getSubBlock (static_cast<size_t> (start), static_cast<size_t> (std::min (64, 200 - start)));
            framework.process (juce::dsp::ProcessContextReplacing<float> (piece));
        }
        juce::dsp::AudioBlock<float> whole (b);
        // The chorus receives the whole 200-sample block at once and must match the pieced result.
        chorus.process (juce::dsp::ProcessContextReplacing<float> (whole));
        ASSERT_TRUE (aurelo::test::bitIdentical (b, a)) << "block " << block;
    }
}

TEST (Chorus, ProcessingAllocatesNothing)
{
    brumo::Chorus chorus;
    chorus.prepare ({ 44100.0, 256, 2 });
    juce::AudioBuffer<float> buffer (2, 700); // longer than prepared, and a ragged end
    buffer.clear();
    // A single impulse, so the delay line holds non-zero data.
    buffer.setSample (0, 3, 0.5f);
    {
        // Any allocation in this scope fails the test; inside it the mix switches to zero after
        // four rounds, the rate changes every round, and blocks of 700 and 77 samples run against
        // a prepared size of 256.
        aurelo::test::AllocationGuard guard;
        for (int i = 0; i < 8; ++i)
        {
            chorus.setMix (i < 4 ? 0.5f : 0.0f);
            chorus.setRate (0.6f + 0.1f * static_cast<float> (i));
            juce::dsp::AudioBlock<float> block (buffer);
            chorus.process (juce::dsp::ProcessContextReplacing<float> (block));
            // A 77-sample piece of the same buffer, a size that fits inside the prepared block.
            auto piece = block.getSubBlock (0, 77);
            chorus.process (juce::dsp::ProcessContextReplacing<float> (piece));
        }
    }
}
} // namespace
