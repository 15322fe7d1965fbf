#include "engine/dynamics/Compressor.h"
#include "tests/engine/dynamics/reference/CompressorReference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

// The compressor must produce exactly the straightforward per-sample result.
namespace
{
struct Stage
{
    const char* name;
    brumo::CompressorSettings settings;
};

TEST (CompressorMatchesReference, ChainStagesAndAnActiveExpander)
{
    // The chain's three stages, and one with an expander that works.
    const Stage stages[] {
        { "compressor 1", { -33.0f, 10.0f, 0.3f, 0.0f, 80.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.3645831f, 0.7f } },
        { "compressor 2", { -18.0f, 4.0f, 0.3f, 0.9f, 100.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.5488166f, 1.0f } },
        { "limiter", { -1.0f, 31.0f, 0.0f, 2.4f, 80.0f, 0.0f, 1.0f, 0.0f, 0.0f, 2.2387211f, 1.0f } },
        { "expander", { -20.0f, 3.0f, 0.5f, 5.0f, 50.0f, -40.0f, 4.0f, 2.0f, 30.0f, 1.0f, 0.8f } },
    };

    for (const bool flushDenormals : { false, true })
    {
        std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
        if (flushDenormals)
            noDenormals = std::make_unique<juce::ScopedNoDenormals>();

        for (const auto& stage : stages)
            for (const int blockSize : { 1, 7, 32, 33, 512, 4096 })
            {
                SCOPED_TRACE (testing::Message() << stage.name << ", blocks of " << blockSize << (flushDenormals ? ", flushed" : ""));
                std::mt19937 random (static_cast<unsigned> (blockSize));
                std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
                brumo::Compressor fast;
                brumo::CompressorReference reference;
                fast.prepare (48000.0);
                reference.prepare (48000.0);
                fast.settings = reference.settings = stage.settings;

                juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
                const int numBlocks = std::max (4, 96000 / blockSize);
                for (int n = 0; n < numBlocks; ++n)
                {
                    // Loud, quiet, exactly silent and constant stretches.
                    const int part = (n * blockSize / 6000) % 4;
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < blockSize; ++i)
                            a.setSample (c, i, part == 0 ? 2.0f * uniform (random) : part == 1 ? 0.003f * uniform (random) : part == 2 ? 0.0f : 0.25f);
                    b.makeCopyOf (a);

                    fast.process (a);
                    reference.process (b);
                    for (int c = 0; c < 2; ++c)
                        ASSERT_EQ (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * static_cast<size_t> (blockSize)), 0) << n;
                    ASSERT_EQ (fast.getGainReduction(), reference.getGainReduction());
                    ASSERT_EQ (fast.getExpanderReduction(), reference.getExpanderReduction());
                }
            }
    }
}
} // namespace
