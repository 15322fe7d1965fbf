/*
 * Times stereo biquad sections on the same noise block in two pairings. The first pairs the
 * framework's duplicated IIR filters, run one after another, against the brumo cascade; the second
 * pairs per-slot peak filters processed slot by slot against IirCascade::processSideBySide. Each
 * benchmark builds, prepares and loads its filters once from a shared design function. Every
 * iteration then restores the input from a fixed noise buffer, so each pass filters identical
 * data, and a real-time factor is reported after the loop. The interleaved benchmark changes a
 * process-wide wide-vector switch and sets it back on before returning, so benchmarks that run
 * after it find it on.
 */
#include "bench/BenchSupport.h"
#include "engine/filters/IirCascade.h"

#include <vector>

// The telephone band-pass (four low-pass then four high-pass sections, stereo, 48 kHz,
// 512-sample blocks): the framework's filters one after the other against the
// interleaved series. Same output bits; see the filter tests.
namespace
{
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;
using FrameworkFilter = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;
// Shared by all four benchmarks here, including the peak designs in the second anonymous
// namespace, which is the same namespace in this translation unit.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Sections 0 to 3 are low-pass at 12 kHz and sections 4 and up are high-pass at 400 Hz, all with Q
// 0.70710677. Arg 8 gives four of each, Arg 6 gives four low-pass then two high-pass, and 1 to 3
// give low-pass only.
std::array<float, 6> sectionDesign (int k)
{
    return k < 4 ? ArrayCoefficients::makeLowPass (rate, 12000.0f, 0.70710677f)
                 : ArrayCoefficients::makeHighPass (rate, 400.0f, 0.70710677f);
}
} // namespace

static void filterSeriesFramework (benchmark::State& state)
{
    // The section count comes from the first benchmark argument.
    const int sections = static_cast<int> (state.range (0));
    std::vector<FrameworkFilter> filters ((size_t) sections);
    for (int k = 0; k < sections; ++k)
    {
        // The spec is rate, maximum block size and two channels; the coefficients are assigned
        // after prepare.
        filters[(size_t) k].prepare ({ rate, blockSize, 2 });
        *filters[(size_t) k].state = sectionDesign (k);
    }
    // The noise is made once and copied back in every iteration, so the filters never run on their
    // own output.
    const auto noise = aurelo::bench::makeNoise (2, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (auto _ : state)
    {
        buffer.makeCopyOf (noise, true);
        auto block = juce::dsp::AudioBlock<float> (buffer);
        for (auto& filter : filters)
            filter.process (juce::dsp::ProcessContextReplacing<float> (block));
        // Keeps the filtered output observable so the work is not optimised away.
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    aurelo::bench::reportRealtimeFactor (state, blockSize, rate);
}
BENCHMARK (filterSeriesFramework)->Arg (1)->Arg (2)->Arg (3)->Arg (8)->Unit (benchmark::kMicrosecond);

// Second argument: 1 lets the eight-lane kernels run where the processor has them.
static void filterSeriesInterleaved (benchmark::State& state)
{
    const int sections = static_cast<int> (state.range (0));
    // Any nonzero second argument allows the wide kernels; the switch is static and outlives this
    // benchmark.
    brumo::IirCascade::allowWideVectors (state.range (1) != 0);
    std::vector<brumo::StereoIirFilter> filters ((size_t) sections);
    // Holds addresses into filters; that vector is never resized after construction, so the
    // pointers stay valid.
    std::vector<brumo::StereoIirFilter*> series;
    for (int k = 0; k < sections; ++k)
    {
        filters[(size_t) k].prepare ({ rate, blockSize, 2 });
        *filters[(size_t) k].state = sectionDesign (k);
        series.push_back (&filters[(size_t) k]);
    }
    const auto noise = aurelo::bench::makeNoise (2, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (auto _ : state)
    {
        buffer.makeCopyOf (noise, true);
        // The whole series runs in one call over the one block.
        brumo::IirCascade::process (series.data(), sections, juce::dsp::AudioBlock<float> (buffer));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // Turns the switch back on whatever this run used.
    brumo::IirCascade::allowWideVectors (true);
    aurelo::bench::reportRealtimeFactor (state, blockSize, rate);
}
// Gives twelve runs: each of six section counts with wide vectors off (0) and allowed (1).
BENCHMARK (filterSeriesInterleaved)->ArgsProduct ({ { 1, 2, 3, 4, 6, 8 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);

// The reverb slots' peak filters (stereo, 48 kHz, 512-sample blocks, one block per
// slot): the framework's per-channel filters slot by slot against the slots' filters
// side by side.
namespace
{
std::array<float, 6> peakDesign (int k)
{
    // The gain grows 0.3 per slot (slot 0 is 0.5, slot 1 is 0.8, slot 2 is 1.1), so no two slots
    // share coefficients.
    return ArrayCoefficients::makePeakFilter (rate, 1940.0f, 1.09f, 0.5f + 0.3f * static_cast<float> (k));
}
} // namespace

static void filterSlotPeaksFramework (benchmark::State& state)
{
    const int count = static_cast<int> (state.range (0));
    std::vector<FrameworkFilter> filters ((size_t) count);
    // Each slot filters its own buffer, as the slots do in use.
    std::vector<juce::AudioBuffer<float>> buffers;
    for (int k = 0; k < count; ++k)
    {
        filters[(size_t) k].prepare ({ rate, blockSize, 2 });
        *filters[(size_t) k].state = peakDesign (k);
        buffers.emplace_back (2, blockSize);
    }
    const auto noise = aurelo::bench::makeNoise (2, blockSize);
    for (auto _ : state)
    {
        for (int k = 0; k < count; ++k)
        {
            buffers[(size_t) k].makeCopyOf (noise, true);
            auto block = juce::dsp::AudioBlock<float> (buffers[(size_t) k]);
            filters[(size_t) k].process (juce::dsp::ProcessContextReplacing<float> (block));
        }
        // Only the first slot's output is marked as used.
        benchmark::DoNotOptimize (buffers[0].getReadPointer (0));
    }
    aurelo::bench::reportRealtimeFactor (state, blockSize, rate);
}
BENCHMARK (filterSlotPeaksFramework)->Arg (1)->Arg (3)->Unit (benchmark::kMicrosecond);

static void filterSlotPeaksSideBySide (benchmark::State& state)
{
    const int count = static_cast<int> (state.range (0));
    std::vector<brumo::StereoIirFilter> filters ((size_t) count);
    std::vector<brumo::StereoIirFilter*> pointers;
    std::vector<juce::AudioBuffer<float>> buffers;
    for (int k = 0; k < count; ++k)
    {
        filters[(size_t) k].prepare ({ rate, blockSize, 2 });
        *filters[(size_t) k].state = peakDesign (k);
        pointers.push_back (&filters[(size_t) k]);
        buffers.emplace_back (2, blockSize);
    }
    // The blocks are views built once, after every buffer is in place; makeCopyOf with
    // avoidReallocating true keeps each buffer's storage, so these views stay valid across
    // iterations.
    std::vector<juce::dsp::AudioBlock<float>> blocks;
    for (auto& buffer : buffers)
        blocks.emplace_back (buffer);
    const auto noise = aurelo::bench::makeNoise (2, blockSize);
    for (auto _ : state)
    {
        for (auto& buffer : buffers)
            buffer.makeCopyOf (noise, true);
        // Filters slot k's block with filter k for all count slots in one call.
        brumo::IirCascade::processSideBySide (pointers.data(), blocks.data(), count);
        benchmark::DoNotOptimize (buffers[0].getReadPointer (0));
    }
    aurelo::bench::reportRealtimeFactor (state, blockSize, rate);
}
BENCHMARK (filterSlotPeaksSideBySide)->Arg (1)->Arg (3)->Unit (benchmark::kMicrosecond);
