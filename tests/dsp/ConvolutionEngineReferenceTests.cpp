#include "dsp/ConvolutionEngine.h"
#include "dsp/MultichannelEngine.h"
#include "dsp/SpectrumProduct.h"
#include "tests/dsp/reference/ConvolutionEngineReference.h"
#include "tests/dsp/reference/SplitConvolutionEngineReference.h"
#include "tests/support/BitIdentical.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// Runs the dispatching product functions on their baseline version while alive.
struct BaselineProducts
{
    explicit BaselineProducts (bool force) { rilk::SpectrumProduct::forceBaseline (force); }
    ~BaselineProducts() { rilk::SpectrumProduct::forceBaseline (false); }
};

size_t partitionLengthFor (size_t blockSize)
{
    size_t block = 1;
    while (block < blockSize)
        block <<= 1;
    return block > 128 ? block : 3 * block;
}
} // namespace

// The engine against today's straightforward engine (two-sided spectra converted around
// the transforms, four passes) and against the engine it replaced (split spectra in a
// vector each, separate clear and copy passes): same FFT, same bits, in whole blocks
// and in pieces, with and without added latency, across a reset, on both versions of
// the products. Responses are empty, short, exactly one and two partitions, and long.
TEST (ConvolutionEngineReference, MatchesTodaysEngineBitForBit)
{
    std::mt19937 rng (41);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    for (const bool baseline : { false, true })
    {
        const BaselineProducts products (baseline);
        for (const size_t blockSize : { 1u, 7u, 32u, 33u, 64u, 128u, 511u, 512u, 1024u, 4096u })
        {
            const size_t partition = partitionLengthFor (blockSize);
            for (const size_t length : { (size_t) 0, (size_t) 1, (size_t) 100, partition, 2 * partition, (size_t) 5000 })
                for (const bool latency : { false, true })
                {
                    std::vector<float> response (length);
                    for (auto& v : response)
                        v = dist (rng);

                    rilk::ConvolutionEngine engine (response.data(), length, blockSize);
                    rilk::reference::ConvolutionEngineReference reference (response.data(), length, blockSize);
                    rilk::reference::SplitConvolutionEngineReference split (response.data(), length, blockSize);

                    for (int round = 0; round < 2; ++round)
                    {
                        // Pieces of varying size, whole blocks, silence and tiny values after sound.
                        for (const size_t piece : { blockSize, (size_t) 1, (size_t) 7, blockSize + 3, (size_t) 33, blockSize })
                        {
                            std::vector<float> input (piece), a (piece), b (piece), c (piece);
                            for (auto& v : input)
                                v = round == 1 && piece == 33 ? 0.0f : round == 1 && piece == 7 ? 1.0e-39f * dist (rng) : dist (rng);
                            if (latency)
                            {
                                engine.processSamplesWithAddedLatency (input.data(), a.data(), piece);
                                reference.processSamplesWithAddedLatency (input.data(), b.data(), piece);
                                split.processSamplesWithAddedLatency (input.data(), c.data(), piece);
                            }
                            else
                            {
                                engine.processSamples (input.data(), a.data(), piece);
                                reference.processSamples (input.data(), b.data(), piece);
                                split.processSamples (input.data(), c.data(), piece);
                            }
                            ASSERT_TRUE (aurelo::test::bitIdentical (a, b))
                                << "block " << blockSize << ", length " << length << ", piece " << piece << ", baseline " << baseline;
                            ASSERT_TRUE (aurelo::test::bitIdentical (c, a))
                                << "block " << blockSize << ", length " << length << ", piece " << piece << ", baseline " << baseline;
                        }
                        engine.reset();
                        reference.reset();
                        split.reset();
                    }
                }
        }
    }
}

// The two-channel engine (head in host blocks, tail in partitions of the head size)
// against the same arrangement of reference engines, with responses as long as the
// reverb's 0.75 s at 8 kHz ... 192 kHz, host blocks taken whole and in pieces, and a
// fresh engine (as a new prepare builds) on the same signal.
TEST (ConvolutionEngineReference, TwoChannelEngineMatchesReferenceEnginesBitForBit)
{
    std::mt19937 rng (43);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    constexpr int headSize = 1024;

    for (const bool baseline : { false, true })
    {
        const BaselineProducts products (baseline);
        for (const double rate : { 8000.0, 44100.0, 192000.0 })
            for (const int maximumBlock : { 64, 512 })
            {
                const int length = static_cast<int> (std::ceil (0.75 * rate));
                juce::AudioBuffer<float> response (2, length);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < length; ++i)
                        response.setSample (c, i, dist (rng) * std::exp (-6.0f * static_cast<float> (i) / static_cast<float> (length)));

                for (int build = 0; build < 2; ++build)
                {
                    rilk::MultichannelEngine engine (response, maximumBlock, headSize);
                    std::vector<rilk::reference::ConvolutionEngineReference> heads, tails;
                    for (int c = 0; c < 2; ++c)
                    {
                        heads.emplace_back (response.getReadPointer (c), static_cast<size_t> (headSize), static_cast<size_t> (maximumBlock));
                        tails.emplace_back (response.getReadPointer (c) + headSize, static_cast<size_t> (length - headSize), static_cast<size_t> (headSize));
                    }

                    const int total = 3 * headSize + 77;
                    juce::AudioBuffer<float> signal (2, total), expected (2, total);
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < total; ++i)
                            signal.setSample (c, i, i > 2 * headSize ? 0.0f : dist (rng));

                    // The same pieces, each cut at the maximum block, go to the reference engines.
                    auto actual = signal;
                    expected.makeCopyOf (signal);
                    std::vector<float> tail (static_cast<size_t> (maximumBlock));
                    for (int start = 0, piece = 0; start < total; ++piece)
                    {
                        const int count = juce::jmin (total - start, piece % 2 == 0 ? maximumBlock : 7 + 5 * piece);
                        auto block = juce::dsp::AudioBlock<float> (actual).getSubBlock (static_cast<size_t> (start), static_cast<size_t> (count));
                        engine.processSamples (block, block);

                        for (int done = 0; done < count; done += maximumBlock)
                        {
                            const auto chunk = static_cast<size_t> (juce::jmin (maximumBlock, count - done));
                            for (size_t c = 0; c < 2; ++c)
                            {
                                auto* io = expected.getWritePointer (static_cast<int> (c)) + start + done;
                                tails[c].processSamplesWithAddedLatency (io, tail.data(), chunk);
                                heads[c].processSamples (io, io, chunk);
                                for (size_t i = 0; i < chunk; ++i)
                                    io[i] += tail[i];
                            }
                        }
                        start += count;
                    }

                    ASSERT_TRUE (aurelo::test::bitIdentical (actual, expected, 2, total))
                        << "rate " << rate << ", block " << maximumBlock << ", baseline " << baseline;
                }
            }
    }
}
