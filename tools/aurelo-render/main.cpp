// aurelo-render: runs a WAV file through the processor and writes the result.
//
//   aurelo-render IN.wav OUT.wav [--block N] [--preset FILE] [--state FILE] [--tail SECONDS] [id=value ...]
//
// Parameter settings take plain values (a gain factor, 0..1 amounts, 0/1 switches,
// the delay note index) and are applied after any preset or state. --help lists them.

#include "engine/PluginProcessor.h"
#include "engine/parameters/NumberReader.h"
#include "engine/parameters/StateValues.h"
#include "engine/parameters/ValueTreeStream.h"
#include "tools/support/SafeFileWriter.h"
#include "tools/support/ToolArguments.h"
#include "tools/support/WavFileBytes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <memory>

namespace
{
const juce::String toolName ("aurelo-render");
const juce::String formatsRead ("WAV or AIFF files with 8, 16, 24 or 32-bit integer or 32-bit float samples");

[[noreturn]] void fail (const juce::String& message)
{
    juce::ConsoleApplication::fail (toolName + ": " + message, 1);
    std::abort();  // fail throws
}

juce::String number (float value)
{
    return juce::String (static_cast<double> (value));
}

// What a setting of this parameter takes, for the usage and for refusals.
juce::String describe (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const auto defaultValue = range.convertFrom0to1 (parameter.getDefaultValue());

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return "0 or 1 (switch), default " + number (defaultValue);

    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return "0 to " + juce::String (choice->choices.size() - 1) + " (note index, " + choice->choices[0] + " to "
               + choice->choices[choice->choices.size() - 1] + "), default " + number (defaultValue) + " ("
               + choice->choices[juce::roundToInt (defaultValue)] + ")";

    const bool isGain = parameter.getText (parameter.getDefaultValue(), 100).endsWith ("dB");
    return number (range.start) + " to " + number (range.end) + (isGain ? " (gain factor)" : " (amount)") + ", default "
           + number (defaultValue);
}

void printUsage (brumo::PluginProcessor& processor)
{
    std::cout << "usage: aurelo-render IN.wav OUT.wav [--block N] [--preset FILE] [--state FILE] [--tail SECONDS]"
                 " [id=value ...]\n\n"
                 "Runs IN.wav through Aurelo and writes OUT.wav (stereo, 32-bit float) at the input's rate.\n"
                 "IN.wav is one of the " << formatsRead << ", mono or stereo.\n\n"
                 "  --block N         block size, 1 to 65536 (default 512)\n"
                 "  --preset FILE     apply a preset file (.aurelo_preset)\n"
                 "  --state FILE      apply a saved host state\n"
                 "  --tail SECONDS    seconds of silence appended for delay and reverb tails, 0 to 60 (default 0)\n"
                 "  -h, --help        show this text\n\n"
                 "Settings, applied after --preset and --state, as id=value with plain values:\n";

    for (auto* parameter : processor.getParameters())
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
            std::cout << "  " << ranged->paramID.paddedRight (' ', 18) << describe (*ranged) << "  ["
                      << ranged->getName (100) << "]\n";

    std::cout << "\nOUT.wav is replaced only once it is written completely; a device or pipe is written"
                 " through, a symbolic link is followed, a folder is refused.\n";
}

void applySetting (brumo::PluginProcessor& processor, const aurelo::ToolArguments& arguments, const juce::String& setting)
{
    const auto id = setting.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto valueText = setting.fromFirstOccurrenceOf ("=", false, false).trim();

    auto* parameter = processor.valueTreeState.getParameter (id);
    if (parameter == nullptr)
        arguments.failUsage ("unknown parameter \"" + id + "\" in " + setting + "; --help lists the ids");

    const auto refuse = [&] (const juce::String& why) {
        arguments.failUsage (setting + ": " + why + "; " + id + " takes " + describe (*parameter));
    };

    const auto value = brumo::NumberReader::readWhole (valueText);
    if (! value.has_value())
        refuse ("\"" + valueText + "\" is not a number");

    const auto& range = parameter->getNormalisableRange();
    const auto plain = static_cast<float> (*value);
    const bool whole = *value == std::floor (*value);
    const bool discrete = dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr
                          || dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr;

    if (plain < range.start || plain > range.end || (discrete && ! whole))
        refuse ("out of range");

    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

void applyState (brumo::PluginProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.existsAsFile())
        fail ("cannot read state " + file.getFullPathName() + ": no such file");
    if (! file.loadFileAsData (bytes))
        fail ("cannot read state " + file.getFullPathName());

    const auto refuse = [&] (const juce::String& why) { fail ("refusing state " + file.getFullPathName() + ": " + why); };

    if (bytes.isEmpty())
        refuse ("the file is empty");

    if (! brumo::isReadableValueTreeStream (bytes.getData(), bytes.getSize()))
        refuse (bytes[0] == '<' ? "it is text, not a saved host state (a preset file goes to --preset)"
                                : "it is not a complete saved host state (damaged or of another kind)");

    auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    if (! tree.isValid())
        refuse ("it is not a complete saved host state (damaged or of another kind)");
    if (! tree.hasType ("AureloValueTree"))
        refuse ("it holds a " + tree.getType().toString() + " state, not Aurelo's");

    brumo::replaceTextTheFrameworkMisreads (tree);
    if (! brumo::holdsOnlyFiniteValues (tree))
        refuse ("it holds a parameter value that is not a finite number");

    processor.setStateInformation (bytes.getData(), static_cast<int> (bytes.getSize()));
}

int render (const juce::ArgumentList& argumentList)
{
    const aurelo::ToolArguments arguments (toolName, argumentList, { "--block", "--preset", "--state", "--tail" });

    juce::StringArray files, settings;
    for (const auto& argument : arguments.getPositional())
        (argument.contains ("=") ? settings : files).add (argument);

    if (files.size() != 2)
        arguments.failUsage ("expects IN.wav and OUT.wav, got " + juce::String (files.size()) + " file name"
                             + (files.size() == 1 ? "" : "s"));

    const int blockSize = arguments.integer ("--block", 512, 1, 65536);
    const double tailSeconds = arguments.number ("--tail", 0.0, 0.0, 60.0);

    const auto inputFile = aurelo::ToolArguments::resolve (files[0]);
    const auto outputFile = aurelo::ToolArguments::resolve (files[1]);

    brumo::PluginProcessor processor;

    // Settings are checked before any audio work, so a typo fails at once.
    if (arguments.has ("--state"))
        applyState (processor, arguments.file ("--state"));

    if (arguments.has ("--preset"))
    {
        const auto presetFile = arguments.file ("--preset");
        if (! presetFile.existsAsFile())
            fail ("cannot read preset " + presetFile.getFullPathName() + ": no such file");
        const auto preset = brumo::PresetManager::readPresetFile (presetFile);
        if (! preset.isValid())
            fail ("cannot read preset " + presetFile.getFullPathName() + ": not a well-formed preset file");
        processor.presetManager.loadPreset (preset);
    }

    for (const auto& setting : settings)
        applySetting (processor, arguments, setting);

    if (! inputFile.existsAsFile())
        fail ("cannot read " + inputFile.getFullPathName() + ": no such file");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (inputFile));
    if (reader == nullptr)
        fail ("cannot read " + inputFile.getFullPathName() + ": it is not one of the " + formatsRead);

    const int inputChannels = static_cast<int> (reader->numChannels);
    if (inputChannels < 1 || inputChannels > 2)
        fail ("only mono and stereo input files are supported; " + inputFile.getFileName() + " has "
              + juce::String (inputChannels) + " channels");

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (inputChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    if (! processor.setBusesLayout (layout))
        fail ("the processor refused the channel layout");

    const double sampleRate = reader->sampleRate;
    const auto inputLength = static_cast<juce::int64> (reader->lengthInSamples);
    const auto totalLength = inputLength + static_cast<juce::int64> (tailSeconds * sampleRate);
    if (totalLength > std::numeric_limits<int>::max())
        fail (inputFile.getFileName() + " is too long");

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    if (processor.isSuspended())
        fail (inputFile.getFileName() + " is at " + juce::String (sampleRate) + " Hz; Aurelo processes "
              + juce::String (brumo::PluginProcessor::lowestSampleRate) + " Hz and above");

    juce::AudioBuffer<float> output (2, static_cast<int> (totalLength));
    output.clear();
    reader->read (&output, 0, static_cast<int> (inputLength), 0, true, inputChannels == 2);

    juce::MidiBuffer midi;
    for (juce::int64 start = 0; start < totalLength; start += blockSize)
    {
        const int n = static_cast<int> (std::min<juce::int64> (blockSize, totalLength - start));
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, static_cast<int> (start), n);
        processor.processBlock (block, midi);
    }
    processor.releaseResources();

    // The whole file is made in memory, then written in one go.
    juce::MemoryBlock wavBytes;
    if (const auto made = aurelo::WavFileBytes::make (output, sampleRate, 32, wavBytes); made.failed())
        fail (made.getErrorMessage());

    const auto written = aurelo::SafeFileWriter::write (outputFile, wavBytes);
    if (written.failed())
        fail (written.getErrorMessage());

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    const juce::ArgumentList arguments (argc, argv);
    return juce::ConsoleApplication::invokeCatchingFailures ([&arguments] {
        if (aurelo::ToolArguments::asksForHelp (arguments))
        {
            brumo::PluginProcessor processor;
            printUsage (processor);
            return 0;
        }
        return render (arguments);
    });
}
