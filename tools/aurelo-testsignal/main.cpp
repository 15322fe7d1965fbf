// aurelo-testsignal: writes a voice-like test signal (sung vowels with vibrato,
// breaths and sibilant bursts) as a stereo WAV, for demos and listening tests.
//
//   aurelo-testsignal OUT.wav [--rate HZ] [--seconds S]

#include "engine/PluginProcessor.h"
#include "tools/aurelo-testsignal/VoiceLikeGenerator.h"
#include "tools/aurelo-testsignal/VoiceLikeSignal.h"
#include "tools/support/SafeFileWriter.h"
#include "tools/support/StreamingWavWriter.h"
#include "tools/support/ToolArguments.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <new>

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
    // --rate and --seconds are the options this tool takes; below, exactly one positional
    // argument, the output name, is expected.
    const aurelo::ToolArguments arguments (toolName, argumentList, { "--rate", "--seconds" });

    if (arguments.getPositional().size() != 1)
        arguments.failUsage ("expects one output file name, got " + juce::String (arguments.getPositional().size()));

    const double sampleRate = arguments.number ("--rate", 48000.0, lowestRate, highestRate);
    const double seconds = arguments.number ("--seconds", 4.0, 0.0, 600.0);
    // The length is truncated, not rounded: 4 s at 48000 Hz gives 192000 samples, and 0.1 s gives
    // 4800.
    const int length = static_cast<int> (seconds * sampleRate);
    // The range check lets any positive length through, but a tiny one can still truncate to
    // nothing: 0.00001 s at 48000 Hz gives 0.48, which becomes 0 samples.
    if (length < 1)
        arguments.failUsage ("--seconds " + arguments.text ("--seconds") + " gives no samples");

    // Made and written a block at a time: the level is found in a first run of the
    // generator, the samples come from a second.
    const float gain = aurelo::voiceLikeSignalGain (sampleRate, length);
    // SafeFileWriter calls this with a descriptor it opened, so the whole signal is never held in
    // memory. A failure comes back as a Result for SafeFileWriter to report.
    const auto produce = [&] (int descriptor) {
        juce::String failure;
        const auto writer = aurelo::StreamingWavWriter::create (descriptor, sampleRate, 2, 24, failure);
        if (writer == nullptr)
            return juce::Result::fail (failure);

        // A fresh generator repeats the deterministic sequence that voiceLikeSignalGain measured,
        // so these samples times gain equal makeVoiceLikeSignal's output.
        aurelo::VoiceLikeGenerator generator (sampleRate);
        constexpr int blockSize = 4096;
        juce::AudioBuffer<float> block (2, blockSize);
        for (int done = 0; done < length;)
        {
            // The last block may be partial: 192000 samples are 46 full blocks of 4096 (188416
            // samples) and one block of 3584.
            const int n = std::min (blockSize, length - done);
            for (int i = 0; i < n; ++i)
            {
                // The signal is mono, so both channels of the stereo file get the same sample.
                const float sample = generator.next() * gain;
                block.setSample (0, i, sample);
                block.setSample (1, i, sample);
            }
            // A failed write ends production at once. Its Result goes back to SafeFileWriter,
            // which then does not put the partial output in place.
            if (const auto written = writer->write (block.getArrayOfReadPointers(), n); written.failed())
                return written;
            done += n;
        }
        // finish is reached only after every sample was written; any early return skips it.
        return writer->finish();
    };

    const auto output = aurelo::ToolArguments::resolve (arguments.getPositional()[0]);
    // SafeFileWriter decides how produce's descriptor is used. A regular file is replaced by a
    // temporary renamed over it on success, and a device or pipe gets a copy of the finished
    // output.
    const auto written = aurelo::SafeFileWriter::write (output, produce);
    if (written.failed())
        juce::ConsoleApplication::fail (toolName + ": " + written.getErrorMessage());
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    const juce::ArgumentList arguments (argc, argv);
    // invokeCatchingFailures turns a ConsoleApplication::fail call, from the argument checks or
    // the write, into a printed message and the exit code.
    return juce::ConsoleApplication::invokeCatchingFailures ([&arguments] {
        try
        {
            if (aurelo::ToolArguments::asksForHelp (arguments))
                printUsage();
            else
                writeSignal (arguments);
        }
        catch (const std::bad_alloc&)
        {
            // An allocation failure, for instance from a block buffer, becomes a plain failure
            // message instead of an uncaught exception.
            juce::ConsoleApplication::fail (toolName + ": out of memory");
        }
        return 0;
    });
}
