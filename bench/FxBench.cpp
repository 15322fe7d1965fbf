/*
 * Two de-esser-related benchmarks. The first times the whole stereo processBlock with the EQ, air
 * shelf, doubler and the full FX section enabled. The second times the de-esser alone at mono 44.1
 * kHz and at stereo 48 kHz.
 */
#include "bench/BenchSupport.h"
#include "engine/fx/AdaptiveOneKnobDeEsser.h"
#include "engine/parameters/ParameterIds.h"

using aurelo::bench::setPlain;

// processBlock, stereo, with the EQ section and air shelf, the doubler and every
// effect of the FX section running.
static void processBlockWithEveryFxStage (benchmark::State& state)
{
    namespace id = brumo::ParameterIds;
    // Sample rate and block size come from the two benchmark arguments.
    const double sampleRate = static_cast<double> (state.range (0));
    const int blockSize = static_cast<int> (state.range (1));

    brumo::PluginProcessor processor;
    setPlain (processor, id::eqSection, 1.0f);
    setPlain (processor, id::airEqIntensity, 3.0f);
    setPlain (processor, id::fxSection, 1.0f);
    // Sets each of the five intensity knobs to the same plain value through pointers to their IDs.
    for (const auto* knob : { &id::deesserThreshold, &id::drive, &id::telephone, &id::chorus, &id::doublerIntensity })
        setPlain (processor, *knob, 0.7f);
    aurelo::bench::runProcessBlock (state, processor, sampleRate, blockSize);
}
// Covers three rates times two block sizes, giving six runs.
BENCHMARK (processBlockWithEveryFxStage)->ArgsProduct ({ { 44100, 48000, 96000 }, { 64, 512 } })->Unit (benchmark::kMicrosecond);

namespace
{
// The de-esser alone on noise, 512-sample blocks.
void runDeEsser (benchmark::State& state, double sampleRate, int channels)
{
    constexpr int blockSize = 512;

    brumo::AdaptiveOneKnobDeEsser deEsser;
    // Prepares before setting the amount, with the block size matching the buffer below.
    deEsser.prepare (sampleRate, blockSize, channels);
    deEsser.setAmount (0.7f);

    const auto noise = aurelo::bench::makeNoise (channels, blockSize);
    juce::AudioBuffer<float> buffer (channels, blockSize);

    for (auto _ : state)
    {
        // Restores the noise so each iteration de-esses identical input.
        buffer.makeCopyOf (noise, true);
        deEsser.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    aurelo::bench::reportRealtimeFactor (state, blockSize, sampleRate);
}
} // namespace

// One channel, 44.1 kHz.
static void deEsserMono (benchmark::State& state)
{
    runDeEsser (state, 44100.0, 1);
}
BENCHMARK (deEsserMono)->Unit (benchmark::kMicrosecond);

// Stereo, 48 kHz.
static void deEsserStereo (benchmark::State& state)
{
    runDeEsser (state, 48000.0, 2);
}
BENCHMARK (deEsserStereo)->Unit (benchmark::kMicrosecond);
