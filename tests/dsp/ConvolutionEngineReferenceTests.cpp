#include "dsp/ConvolutionEngine.h"
#include "tests/dsp/reference/ConvolutionEngineReference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

// The engine (split transforms, one multiply-accumulate pass) against today's engine
// (two-sided spectra converted around the transforms, four passes): same FFT, same bits,
// in whole blocks and in pieces, with and without added latency, across a reset.
TEST (ConvolutionEngineReference, MatchesTodaysEngineBitForBit)
{
    std::mt19937 rng (41);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    for (const size_t blockSize : { 1u, 7u, 32u, 33u, 64u, 128u, 511u, 512u, 1024u, 4096u })
        for (const size_t length : { 0u, 1u, 100u, 1024u, 5000u })
            for (const bool latency : { false, true })
            {
                std::vector<float> response (length);
                for (auto& v : response)
                    v = dist (rng);

                rilk::ConvolutionEngine engine (response.data(), length, blockSize);
                rilk::reference::ConvolutionEngineReference reference (response.data(), length, blockSize);

                for (int round = 0; round < 2; ++round)
                {
                    // Pieces of varying size, whole blocks, silence after sound.
                    for (const size_t piece : { blockSize, (size_t) 1, (size_t) 7, blockSize + 3, (size_t) 33, blockSize })
                    {
                        std::vector<float> input (piece), a (piece), b (piece);
                        for (auto& v : input)
                            v = round == 1 && piece == 33 ? 0.0f : dist (rng);
                        if (latency)
                        {
                            engine.processSamplesWithAddedLatency (input.data(), a.data(), piece);
                            reference.processSamplesWithAddedLatency (input.data(), b.data(), piece);
                        }
                        else
                        {
                            engine.processSamples (input.data(), a.data(), piece);
                            reference.processSamples (input.data(), b.data(), piece);
                        }
                        ASSERT_EQ (0, std::memcmp (a.data(), b.data(), sizeof (float) * piece))
                            << "block " << blockSize << ", length " << length << ", piece " << piece;
                    }
                    engine.reset();
                    reference.reset();
                }
            }
}
