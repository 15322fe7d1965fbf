// The plate and a whole reverb slot, each against the straightforward version
// kept in the tests as its reference, on the same stereo noise: 48 kHz, one
// 512-sample block per iteration (warm caches: the same objects every block).
#include "bench/BenchSupport.h"
#include "engine/reverb/ReverbSlot.h"
#include "tests/engine/reverb/reference/PlateReverbReference.h"
#include "tests/engine/reverb/reference/ReverbSlotReference.h"

#include <memory>
#include <type_traits>

namespace
{
// Fixes the rate for the slot benchmarks; the plate benchmarks take theirs from the argument
// instead.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Copies the nine plate parameters from a slot's settings onto any type with these setters, so the
// reference and our plate receive identical settings.
template <typename Plate>
void applySettings (Plate& plate, const brumo::ReverbSlotSettings& s)
{
    plate.setDamping (s.damping);
    plate.setDecay (s.decay);
    plate.setInputDiffusion1 (s.inputDiffusion1);
    plate.setInputDiffusion2 (s.inputDiffusion2);
    plate.setDecayDiffusion1 (s.decayDiffusion1);
    plate.setDecayDiffusion2 (s.decayDiffusion2);
    plate.setBandwidth (s.bandwidth);
    plate.setModulationDepth (s.modulationDepth);
    plate.setModulationRate (s.modulationRate);
}

template <typename Plate>
void runPlate (benchmark::State& state)
{
    Plate plate;
    const auto s = brumo::ReverbSlotSettings::lush();
    applySettings (plate, s);
    // Settings are applied before prepare; the slot below is set up in the opposite order.
    plate.prepare ({ static_cast<double> (state.range (0)), blockSize, 2 });

    const auto noise = aurelo::bench::makeNoise (2, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (auto _ : state)
    {
        buffer.makeCopyOf (noise, true);
        plate.process (juce::dsp::AudioBlock<float> (buffer));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // Reports against the run's own rate (48 or 192 kHz), not the fixed sampleRate.
    aurelo::bench::reportRealtimeFactor (state, blockSize, static_cast<double> (state.range (0)));
}

// Prepared, then set up with the Lush settings; always at 48 kHz.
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
// The three slots (Small, Big, Lush) on one block each: one by one through
// process(), or side by side through processGroup() as the processor runs them.
void runThreeSlots (benchmark::State& state, bool together)
{
    // The settings at index k go to slot k: Small, Big, then Lush.
    const brumo::ReverbSlotSettings settings[] = { brumo::ReverbSlotSettings::small(), brumo::ReverbSlotSettings::big(),
                                                   brumo::ReverbSlotSettings::lush() };
    brumo::ReverbSlot slots[3];
    for (size_t k = 0; k < 3; ++k)
    {
        slots[k].prepare ({ sampleRate, blockSize, 2 });
        slots[k].setup (settings[k]);
    }

    const auto noise = aurelo::bench::makeNoise (2, blockSize);
    juce::AudioBuffer<float> buffers[3] { { 2, blockSize }, { 2, blockSize }, { 2, blockSize } };
    // A const array of pointers, in the form processGroup takes.
    brumo::ReverbSlot* const group[] = { &slots[0], &slots[1], &slots[2] };
    for (auto _ : state)
    {
        // The blocks are rebuilt every iteration; they are views onto the buffers, not copies.
        juce::dsp::AudioBlock<float> blocks[3];
        for (size_t k = 0; k < 3; ++k)
        {
            buffers[k].makeCopyOf (noise, true);
            blocks[k] = juce::dsp::AudioBlock<float> (buffers[k]);
        }
        // Both paths filter the same three blocks; only the calling pattern differs.
        if (together)
            brumo::ReverbSlot::processGroup (group, blocks, 3);
        else
            for (size_t k = 0; k < 3; ++k)
                slots[k].process (blocks[k]);
        // Marks only the last slot's output as used.
        benchmark::DoNotOptimize (buffers[2].getReadPointer (0));
    }
    aurelo::bench::reportRealtimeFactor (state, blockSize, sampleRate);
}
} // namespace

static void threeReverbSlotsOneByOne (benchmark::State& state) { runThreeSlots (state, false); }
static void threeReverbSlotsTogether (benchmark::State& state) { runThreeSlots (state, true); }
BENCHMARK (threeReverbSlotsOneByOne)->Unit (benchmark::kMicrosecond);
BENCHMARK (threeReverbSlotsTogether)->Unit (benchmark::kMicrosecond);

static void plateReference (benchmark::State& state) { runPlate<brumo::test::PlateReverbReference> (state); }
static void plateChunked (benchmark::State& state) { runPlate<brumo::PlateReverb> (state); }
// The plate runs at 48 kHz and at four times that rate.
BENCHMARK (plateReference)->Arg (48000)->Arg (192000)->Unit (benchmark::kMicrosecond);
BENCHMARK (plateChunked)->Arg (48000)->Arg (192000)->Unit (benchmark::kMicrosecond);

// The three slots' plates (Small, Big, Lush settings) on one block each: the
// reference plates one after another, or ours side by side through processGroup.
template <typename Plate>
void runThreePlates (benchmark::State& state)
{
    const brumo::ReverbSlotSettings settings[] = { brumo::ReverbSlotSettings::small(), brumo::ReverbSlotSettings::big(),
                                                   brumo::ReverbSlotSettings::lush() };
    const auto rate = static_cast<double> (state.range (0));
    // Each plate is created with make_unique, and plates below holds the raw pointers that both
    // paths use.
    std::unique_ptr<Plate> owned[3];
    for (auto& plate : owned)
    {
        plate = std::make_unique<Plate>();
    }
    Plate* const plates[] = { owned[0].get(), owned[1].get(), owned[2].get() };
    for (size_t k = 0; k < 3; ++k)
    {
        const auto& s = settings[k];
        auto& plate = *plates[k];
        applySettings (plate, s);
        // Each plate gets its own settings before prepare, as in runPlate.
        plate.prepare ({ rate, blockSize, 2 });
    }

    const auto noise = aurelo::bench::makeNoise (2, blockSize);
    juce::AudioBuffer<float> buffers[3] { { 2, blockSize }, { 2, blockSize }, { 2, blockSize } };
    for (auto _ : state)
    {
        juce::dsp::AudioBlock<float> blocks[3];
        for (size_t k = 0; k < 3; ++k)
        {
            buffers[k].makeCopyOf (noise, true);
            blocks[k] = juce::dsp::AudioBlock<float> (buffers[k]);
        }
        // Only PlateReverb is expected to offer processGroup; because of if constexpr, the
        // reference type never instantiates this call.
        if constexpr (std::is_same_v<Plate, brumo::PlateReverb>)
            brumo::PlateReverb::processGroup (plates, blocks, 3);
        else
            for (size_t k = 0; k < 3; ++k)
                plates[k]->process (blocks[k]);
        benchmark::DoNotOptimize (buffers[2].getReadPointer (0));
    }
    aurelo::bench::reportRealtimeFactor (state, blockSize, rate);
}

static void threePlatesReference (benchmark::State& state) { runThreePlates<brumo::test::PlateReverbReference> (state); }
static void threePlatesTogether (benchmark::State& state) { runThreePlates<brumo::PlateReverb> (state); }
// Both variants run at the same two rates, so their real-time factors compare directly.
BENCHMARK (threePlatesReference)->Arg (48000)->Arg (192000)->Unit (benchmark::kMicrosecond);
BENCHMARK (threePlatesTogether)->Arg (48000)->Arg (192000)->Unit (benchmark::kMicrosecond);

static void reverbSlotReference (benchmark::State& state) { runSlot<brumo::test::ReverbSlotReference> (state); }
static void reverbSlot (benchmark::State& state) { runSlot<brumo::ReverbSlot> (state); }
// Takes no arguments and runs at the fixed 48 kHz of runSlot.
BENCHMARK (reverbSlotReference)->Unit (benchmark::kMicrosecond);
BENCHMARK (reverbSlot)->Unit (benchmark::kMicrosecond);
