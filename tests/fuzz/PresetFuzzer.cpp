// libFuzzer target: arbitrary bytes as a preset file, read and loaded.
#include "tests/fuzz/HostileInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
struct Harness
{
    Harness()
    {
        aurelo::fuzz::prepareForChecks (processor);
        processor.getStateInformation (baseline);
    }

    juce::ScopedJuceInitialiser_GUI framework;
    brumo::PluginProcessor processor;
    juce::MemoryBlock baseline;
    // The reader takes a file: one per fuzzing process, rewritten for every input.
    juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("aurelo-fuzz-" + juce::String (static_cast<int> (getpid())) + ".aurelo_preset");
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Harness harness;

    if (! harness.file.replaceWithData (data, size))
        std::abort();

    const auto problem = aurelo::fuzz::readPresetAndCheck (harness.processor, harness.file);
    if (problem.isNotEmpty())
    {
        std::fprintf (stderr, "preset file: %s\n", problem.toRawUTF8());
        std::abort();
    }

    harness.processor.setStateInformation (harness.baseline.getData(), static_cast<int> (harness.baseline.getSize()));
    return 0;
}
