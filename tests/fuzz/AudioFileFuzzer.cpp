// libFuzzer target: arbitrary bytes as the render tool's input file, opened and read
// through libsndfile from memory, as the tool reads a file.
#include "tests/fuzz/AudioFileInput.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto problem = aurelo::fuzz::readAudioFileAndCheck (data, size);
    if (problem.isNotEmpty())
    {
        std::fprintf (stderr, "audio file: %s\n", problem.toRawUTF8());
        std::abort();
    }
    return 0;
}
