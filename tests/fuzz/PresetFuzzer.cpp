// libFuzzer target: arbitrary bytes as a preset file, read and loaded.
#include "tests/fuzz/HostileInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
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

    // Each input replaces the whole content.
    bool write (const std::uint8_t* data, std::size_t size) const
    {
        if (::ftruncate (descriptor, 0) != 0)
            return false;

        for (std::size_t done = 0; done < size;)
        {
            const auto written = ::pwrite (descriptor, data + done, size - done, static_cast<off_t> (done));
            if (written <= 0)
                return false;
            done += static_cast<std::size_t> (written);
        }
        return true;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    brumo::PluginProcessor processor;
    juce::MemoryBlock baseline;
    // The reader takes a file. An anonymous in-memory one, reached through its
    // descriptor's name, leaves nothing behind however the run ends (a crash found
    // ends it without any clean-up).
    int descriptor = ::memfd_create ("aurelo-fuzz-preset", MFD_CLOEXEC);
    juce::File file { "/proc/self/fd/" + juce::String (descriptor) };
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Harness harness;

    if (harness.descriptor < 0 || ! harness.write (data, size))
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
