// libFuzzer target: arbitrary bytes as the host state.
#include "tests/fuzz/HostileInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// One instance for the whole run, as constructing one per input would spend the
// run on construction; it is put back to its first state after every input.
struct Harness
{
    Harness()
    {
        aurelo::fuzz::prepareForChecks (*processor);
        processor->getStateInformation (baseline);
    }

    juce::ScopedJuceInitialiser_GUI framework;
    std::unique_ptr<juce::AudioProcessor> processor { createPluginFilter() };
    juce::MemoryBlock baseline;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Harness harness;

    const auto problem = aurelo::fuzz::restoreStateAndCheck (*harness.processor, data, size);
    if (problem.isNotEmpty())
    {
        std::fprintf (stderr, "setStateInformation: %s\n", problem.toRawUTF8());
        std::abort();
    }

    harness.processor->setStateInformation (harness.baseline.getData(), static_cast<int> (harness.baseline.getSize()));
    return 0;
}
