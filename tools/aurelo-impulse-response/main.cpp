// aurelo-impulse-response: writes the embedded room response of the "Short" reverb.
//
//   aurelo-impulse-response OUT.wav
//
// The committed resources/impulse/ShortReverb.wav is this tool's output.

#include "tools/aurelo-impulse-response/ShortReverbResponse.h"
#include "tools/support/SafeFileWriter.h"
#include "tools/support/ToolArguments.h"

#include <iostream>

namespace
{
// Prefixes every failure message, and is passed to ToolArguments so its usage errors carry the
// same name.
const juce::String toolName ("aurelo-impulse-response");

void printUsage()
{
    std::cout << "usage: aurelo-impulse-response OUT.wav\n\n"
                 "Writes the room response of the \"Short\" reverb, a synthesised small room, as a WAV\n"
                 "file; resources/impulse/ShortReverb.wav is its output.\n\n"
                 "  -h, --help      show this text\n\n"
                 "OUT.wav is replaced only once it is written completely; a device or pipe is written\n"
                 "through, a symbolic link is followed, a folder is refused.\n";
}

// Builds the whole WAV in memory with makeShortReverbWav before touching the output, then hands it
// to SafeFileWriter in one call; a failed write becomes the tool's failure through
// ConsoleApplication::fail.
void writeResponse (const juce::ArgumentList& argumentList)
{
    const aurelo::ToolArguments arguments (toolName, argumentList, {});

    if (arguments.getPositional().size() != 1)
        arguments.failUsage ("expects one output file name, got " + juce::String (arguments.getPositional().size()));

    const auto bytes = aurelo::makeShortReverbWav();
    const auto output = aurelo::ToolArguments::resolve (arguments.getPositional()[0]);
    const auto written = aurelo::SafeFileWriter::write (output, bytes.data(), bytes.size());
    if (written.failed())
        juce::ConsoleApplication::fail (toolName + ": " + written.getErrorMessage());
}
} // namespace

// The help check comes first, so -h prints the usage even when the file argument is missing or
// extra; failures thrown by ConsoleApplication::fail inside the lambda are turned into an exit
// code by invokeCatchingFailures.
int main (int argc, char** argv)
{
    const juce::ArgumentList arguments (argc, argv);
    return juce::ConsoleApplication::invokeCatchingFailures ([&arguments] {
        if (aurelo::ToolArguments::asksForHelp (arguments))
            printUsage();
        else
            writeResponse (arguments);
        return 0;
    });
}
