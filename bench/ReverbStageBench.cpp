// The plate and a whole reverb slot, each against the straightforward version
// kept in the tests as its reference, on the same stereo noise: 48 kHz, one
// 512-sample block per iteration (warm caches: the same objects every block).
#include "bench/BenchSupport.h"
#include "engine/reverb/ReverbSlot.h"
#include "tests/engine/reverb/reference/ReverbSlotReference.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

template <typename Plate>
void runPlate (benchmark::State& state)
{
    Plate plate;
    const auto s = brumo::ReverbSlotSettings::lush();
    plate.setDamping (s.damping);
    plate.setDecay (s.decay);
    plate.setInputDiffusion1 (s.inputDiffusion1);
    plate.setInputDiffusion2 (s.inputDiffusion2);
    plate.setDecayDiffusion1 (s.decayDiffusion1);
    plate.setDecayDiffusion2 (s.decayDiffusion2);
    plate.setBandwidth (s.bandwidth);
    plate.setModulationDepth (s.modulationDepth);
    plate.setModulationRate (s.modulationRate);
    plate.prepare ({ static_cast<double> (state.range (0)), blockSize, 2 });

    const auto noise = aurelo::bench::makeNoise (2, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (auto _ : state)
    {
        buffer.makeCopyOf (noise, true);
        plate.process (juce::dsp::AudioBlock<float> (buffer));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    aurelo::bench::reportRealtimeFactor (state, blockSize, static_cast<double> (state.range (0)));
}

template <typename Slot>
void runSlot (benchmark::State& state)
{
    Slot slot;
    slot.prepare ({ sampleRate, blockSize, 2 });
    slot.setup (brumo::ReverbSlotSettings::lush());

    const auto noise = aurelo::bench::makeNoise (2, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (auto _ : state)
    {
        buffer.makeCopyOf (noise, true);
        slot.process (juce::dsp::AudioBlock<float> (buffer));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    aurelo::bench::reportRealtimeFactor (state, blockSize, sampleRate);
}
} // namespace

static void plateReference (benchmark::State& state) { runPlate<brumo::test::PlateReverbReference> (state); }
static void plateChunked (benchmark::State& state) { runPlate<brumo::PlateReverb> (state); }
BENCHMARK (plateReference)->Arg (48000)->Arg (192000)->Unit (benchmark::kMicrosecond);
BENCHMARK (plateChunked)->Arg (48000)->Arg (192000)->Unit (benchmark::kMicrosecond);

static void reverbSlotReference (benchmark::State& state) { runSlot<brumo::test::ReverbSlotReference> (state); }
static void reverbSlot (benchmark::State& state) { runSlot<brumo::ReverbSlot> (state); }
BENCHMARK (reverbSlotReference)->Unit (benchmark::kMicrosecond);
BENCHMARK (reverbSlot)->Unit (benchmark::kMicrosecond);
