#include "dsp/ConvolutionEngine.h"
#include "tests/dsp/reference/ConvolutionEngineReference.h"
#include "tests/dsp/reference/SplitConvolutionEngineReference.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

// One convolution engine per channel of a stereo pair, the engine against the reference
// copies of the earlier ones (four passes on two-sided spectra; split spectra in a vector
// each), in the shapes the reverb uses: a tail engine (1024-sample
// partitions, added latency) with the response of 48 kHz (35 000 samples) and of
// 192 kHz (143 000), and a head engine (512-sample blocks, 1024 samples). One
// iteration is one partition block of both channels. Arguments: block size, response
// length, and whether an 8 MiB sweep runs between iterations (untimed) so the spectra
// come from memory, as they do between the reverb's blocks in the whole chain.
namespace
{
template <typename Engine>
void runEngines (benchmark::State& state)
{
    const auto blockSize = static_cast<size_t> (state.range (0));
    const auto length = static_cast<size_t> (state.range (1));
    const bool sweep = state.range (2) != 0;
    const bool tail = blockSize >= 1024;

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> responses[2], input (blockSize), output (blockSize);
    for (auto& response : responses)
    {
        response.resize (length);
        for (auto& v : response)
            v = dist (rng);
    }
    for (auto& v : input)
        v = 0.25f * dist (rng);

    Engine left (responses[0].data(), length, blockSize), right (responses[1].data(), length, blockSize);
    std::vector<float> other (size_t { 8 } << 20 >> 2, 1.0f);

    for (auto _ : state)
    {
        if (sweep)
        {
            state.PauseTiming();
            for (size_t i = 0; i < other.size(); i += 16)
                other[i] += 1.0f;
            benchmark::DoNotOptimize (other.data());
            state.ResumeTiming();
        }
        for (auto* engine : { &left, &right })
        {
            if (tail)
                engine->processSamplesWithAddedLatency (input.data(), output.data(), blockSize);
            else
                engine->processSamples (input.data(), output.data(), blockSize);
            benchmark::DoNotOptimize (output.data());
        }
    }
}

void convolutionEngineReference (benchmark::State& state) { runEngines<rilk::reference::ConvolutionEngineReference> (state); }
void splitConvolutionEngineReference (benchmark::State& state) { runEngines<rilk::reference::SplitConvolutionEngineReference> (state); }
void convolutionEngine (benchmark::State& state) { runEngines<rilk::ConvolutionEngine> (state); }

void shapes (benchmark::internal::Benchmark* b)
{
    for (const int sweep : { 0, 1 })
    {
        b->Args ({ 1024, 35000, sweep });
        b->Args ({ 1024, 143000, sweep });
        b->Args ({ 512, 1024, sweep });
    }
    b->Unit (benchmark::kMicrosecond);
}
} // namespace

BENCHMARK (convolutionEngineReference)->Apply (shapes);
BENCHMARK (splitConvolutionEngineReference)->Apply (shapes);
BENCHMARK (convolutionEngine)->Apply (shapes);
