#include "engine/PluginProcessor.h"
#include "presets/PresetManager.h"
#include "tests/support/WideStateTrees.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

// The costliest input a reader takes, at every limit at once and near its size limit,
// against what Aurelo writes. The reported time is the costly input's; "ratio" is its
// time over the normal one's and "size_ratio" the ratio of their sizes: a reader whose
// cost follows the bytes keeps the first no larger than the second.
namespace
{
using Clock = std::chrono::steady_clock;

// Seconds per call, once warm.
double secondsPerCall (const std::function<void()>& call, int calls)
{
    call();
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i)
        call();
    return std::chrono::duration<double> (Clock::now() - start).count() / calls;
}

// The normal input is timed on its own first: read right after the costly one, it
// would pay for the allocator tidying up what that one freed.
void timeAgainstNormal (benchmark::State& state, const std::function<void()>& readWidest,
                        const std::function<void()>& readNormal, double sizeRatio)
{
    const double normalSeconds = secondsPerCall (readNormal, 200);

    double widestSeconds = 0.0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        readWidest();
        const double seconds = std::chrono::duration<double> (Clock::now() - start).count();
        widestSeconds += seconds;
        state.SetIterationTime (seconds);
    }

    const auto iterations = static_cast<double> (state.iterations());
    state.counters["normal_us"] = 1.0e6 * normalSeconds;
    state.counters["ratio"] = widestSeconds / iterations / normalSeconds;
    state.counters["size_ratio"] = sizeRatio;
}

// readPresetFile, as the user folder scan and the load dialog read a file: the widest
// file against the start preset as Aurelo saves it.
void presetFileAgainstNormal (benchmark::State& state)
{
    const juce::TemporaryFile widest (".aurelo_preset"), normal (".aurelo_preset");
    const auto text = aurelo::test::widestPresetFileText();
    widest.getFile().replaceWithData (text.data(), text.size());
    brumo::PresetManager::writePresetFile (brumo::PresetManager::createFactoryPresets().front(), normal.getFile());

    const auto read = [] (const juce::File& file) {
        return [file] { benchmark::DoNotOptimize (brumo::PresetManager::readPresetFile (file)); };
    };
    if (! brumo::PresetManager::readPresetFile (widest.getFile()).isValid())
        state.SkipWithError ("the widest file does not load");

    timeAgainstNormal (state, read (widest.getFile()), read (normal.getFile()),
                       static_cast<double> (widest.getFile().getSize()) / static_cast<double> (normal.getFile().getSize()));
}

// setStateInformation, as a host restores a project: the widest state against one
// Aurelo wrote.
void hostStateAgainstNormal (benchmark::State& state)
{
    brumo::PluginProcessor processor;
    juce::MemoryBlock normal;
    processor.getStateInformation (normal);
    const auto widest = aurelo::test::widestStateStream();

    const auto restore = [&processor] (const juce::MemoryBlock& bytes) {
        return [&processor, &bytes] { processor.setStateInformation (bytes.getData(), static_cast<int> (bytes.getSize())); };
    };
    processor.setStateInformation (widest.getData(), static_cast<int> (widest.getSize()));
    if (processor.valueTreeState.state.getNumProperties() != brumo::StateTreeLimits::maximumPropertiesPerElement)
        state.SkipWithError ("the widest state is not restored");

    timeAgainstNormal (state, restore (widest), restore (normal),
                       static_cast<double> (widest.getSize()) / static_cast<double> (normal.getSize()));
}
} // namespace

BENCHMARK (presetFileAgainstNormal)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (hostStateAgainstNormal)->UseManualTime()->Unit (benchmark::kMillisecond);
