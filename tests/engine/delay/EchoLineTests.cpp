/*
 * Checks that brumo::EchoLine gives the same results as the framework's third-order Lagrange delay
 * line across tiny, short and long rings. Each case runs 400 random runs of 1 to 97 samples. Each
 * delay is split once by the line, and the framework is stepped with push, setDelay, pop to give
 * the expected samples. When canRunAhead allows it, given the run length and the smallest and
 * largest whole parts, the line reads the whole run and then writes it; otherwise it steps sample
 * by sample. Both lines are reset halfway through.
 */
#include "engine/delay/EchoLine.h"
#include "tests/support/BitIdentical.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <random>
#include <vector>

// The delay effect's line must read exactly what the framework's Lagrange line reads
// after the same pushes at the same delays, whether it steps sample by sample or reads
// a run ahead of its writes.
namespace
{
using FrameworkLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>;

TEST (EchoLine, MatchesTheFrameworkLineStepByStepAndRunningAhead)
{
    struct Case
    {
        const char* name;
        int maximumDelay;
        bool glide; // a new delay every sample rather than one per run
    };
    // A maximum of 0 gives the smallest ring both lines allow.
    const Case cases[] { { "tiny ring", 0, false }, { "tiny ring, gliding", 3, true }, { "short ring", 37, false },
                         { "short ring, gliding", 37, true }, { "long ring", 4000, false }, { "long ring, gliding", 4000, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The seed depends on the maximum delay and the glide flag, so each case is reproducible
        // and distinct.
        std::mt19937 random (static_cast<unsigned> (c.maximumDelay + (c.glide ? 1 : 0)));
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

        FrameworkLine framework;
        framework.prepare ({ 48000.0, 512, 1 });
        framework.setMaximumDelayInSamples (c.maximumDelay);
        brumo::EchoLine line;
        line.setMaximumDelayInSamples (c.maximumDelay);
        // Both lines must agree on the clamped maximum before any reads are compared.
        ASSERT_EQ (line.getMaximumDelayInSamples(), framework.getMaximumDelayInSamples());

        const auto maximum = static_cast<float> (line.getMaximumDelayInSamples());
        // Out of range both ways, whole numbers, the ends, and fractions between.
        auto pickDelay = [&] {
            switch (random() % 6)
            {
                case 0: return -3.5f;
                // Delays outside 0 to maximum on either side must be clamped the same way by both
                // lines.
                case 1: return maximum + 7.25f;
                case 2: return static_cast<float> (random() % static_cast<unsigned> (maximum + 1.0f));
                case 3: return random() % 2 == 0 ? 0.0f : maximum;
                default: return (0.5f + 0.5f * uniform (random)) * maximum;
            }
        };

        std::vector<float> input, expected, output;
        std::vector<brumo::EchoLine::Split> splits;
        for (int run = 0; run < 400; ++run)
        {
            // random() % 97 gives 0 to 96, so runs are 1 to 97 samples long.
            const int length = 1 + static_cast<int> (random() % 97);
            input.resize (static_cast<size_t> (length));
            expected.resize (input.size());
            output.resize (input.size());
            splits.resize (input.size());

            const auto steady = pickDelay();
            for (int i = 0; i < length; ++i)
            {
                // Silence, denormals and signed zeros among the signal.
                const auto kind = random() % 8;
                // Three of eight kinds are zero, negative zero, or a value in the denormal range.
                input[static_cast<size_t> (i)] = kind == 0 ? 0.0f : kind == 1 ? -0.0f : kind == 2 ? 1.0e-41f * uniform (random) : uniform (random);
                const auto delay = c.glide ? pickDelay() : steady;
                // The split comes from the same delay the framework gets, before either line
                // moves.
                splits[static_cast<size_t> (i)] = line.split (delay);

                framework.pushSample (0, input[static_cast<size_t> (i)]);
                framework.setDelay (delay);
                expected[static_cast<size_t> (i)] = framework.popSample (0);
            }

            // The smallest and largest whole parts bound how far back the run's reads reach, which
            // decides whether they can all happen before the writes.
            int smallest = splits[0].whole, largest = splits[0].whole;
            for (const auto& s : splits)
            {
                smallest = std::min (smallest, s.whole);
                largest = std::max (largest, s.whole);
            }

            if (line.canRunAhead (length, smallest, largest))
            {
                // A gliding run needs each sample's split; a steady run passes one split for the
                // whole run.
                if (c.glide)
                    line.read (output.data(), splits.data(), length);
                else
                    line.read (output.data(), splits[0], length);
                line.write (input.data(), length);
            }
            else
            {
                for (int i = 0; i < length; ++i)
                    output[static_cast<size_t> (i)] = line.step (input[static_cast<size_t> (i)], splits[static_cast<size_t> (i)]);
            }

            ASSERT_TRUE (aurelo::test::bitIdentical (output, expected)) << "run " << run;

            // Resetting both lines mid-case checks that they restart from the same cleared state.
            if (run == 200)
            {
                framework.reset();
                line.reset();
            }
        }
    }
}
} // namespace
