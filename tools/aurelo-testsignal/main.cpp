// aurelo-testsignal: writes a voice-like test signal (sung vowels with vibrato,
// breaths and sibilant bursts) as a stereo WAV, for demos and listening tests.
//
//   aurelo-testsignal OUT.wav [--rate HZ] [--seconds S]

#include "engine/PluginProcessor.h"
#include "tools/aurelo-testsignal/VoiceLikeSignal.h"
#include "tools/support/SafeFileWriter.h"
#include "tools/support/ToolArguments.h"
#include "tools/support/WavFileBytes.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>

namespace
{
const juce::String toolName ("aurelo-testsignal");
// The rates Aurelo runs at.
constexpr double lowestRate = brumo::PluginProcessor::lowestSampleRate;
constexpr double highestRate = brumo::PluginProcessor::highestSampleRate;

void printUsage()
{
    std::cout << "usage: aurelo-testsignal OUT.wav [--rate HZ] [--seconds S]\n\n"
                 "Writes a voice-like test signal (sung vowels with vibrato, breaths, sibilants) as a\n"
                 "stereo 24-bit WAV.\n\n"
                 "  --rate HZ       sample rate, " << lowestRate << " to " << highestRate << " (default 48000)\n"
                 "  --seconds S     length, more than 0 and up to 600 (default 4)\n"
                 "  -h, --help      show this text\n\n"
                 "OUT.wav is replaced only once it is written completely; a device or pipe is written\n"
                 "through, a symbolic link is followed, a folder is refused.\n";
}

void writeSignal (const juce::ArgumentList& argumentList)
{
    const aurelo::ToolArguments arguments (toolName, argumentList, { "--rate", "--seconds" });

    if (arguments.getPositional().size() != 1)
        arguments.failUsage ("expects one output file name, got " + juce::String (arguments.getPositional().size()));

    const double sampleRate = arguments.number ("--rate", 48000.0, lowestRate, highestRate);
    const double seconds = arguments.number ("--seconds", 4.0, 0.0, 600.0);
    const int length = static_cast<int> (seconds * sampleRate);
    if (length < 1)
        arguments.failUsage ("--seconds " + arguments.text ("--seconds") + " gives no samples");

    const auto signal = aurelo::makeVoiceLikeSignal (sampleRate, length, 2);

    juce::MemoryBlock bytes;
    if (const auto made = aurelo::WavFileBytes::make (signal, sampleRate, 24, bytes); made.failed())
        juce::ConsoleApplication::fail (toolName + ": " + made.getErrorMessage());

    const auto output = aurelo::ToolArguments::resolve (arguments.getPositional()[0]);
    const auto written = aurelo::SafeFileWriter::write (output, bytes);
    if (written.failed())
        juce::ConsoleApplication::fail (toolName + ": " + written.getErrorMessage());
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    const juce::ArgumentList arguments (argc, argv);
    return juce::ConsoleApplication::invokeCatchingFailures ([&arguments] {
        if (aurelo::ToolArguments::asksForHelp (arguments))
            printUsage();
        else
            writeSignal (arguments);
        return 0;
    });
}
