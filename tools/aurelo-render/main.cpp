// aurelo-render: runs a WAV file through the processor and writes the result.
//
//   aurelo-render IN.wav OUT.wav [--block N] [--preset FILE] [--state FILE] [--tail SECONDS] [id=value ...]
//
// Parameter settings take plain values (a gain factor, 0..1 amounts, 0/1 switches,
// the delay note index) and are applied after any preset or state.

#include "engine/PluginProcessor.h"
#include "engine/parameters/NumberReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <iostream>
#include <memory>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "aurelo-render: " << message << std::endl;
    return 1;
}

void printUsage()
{
    std::cerr << "usage: aurelo-render IN.wav OUT.wav [--block N] [--preset FILE] [--state FILE]"
                 " [--tail SECONDS] [id=value ...]\n";
}

bool applyPreset (brumo::PluginProcessor& processor, const juce::File& file)
{
    const auto preset = brumo::PresetManager::readPresetFile (file);
    if (! preset.isValid())
        return false;
    processor.presetManager.loadPreset (preset);
    return true;
}

bool applySetting (brumo::PluginProcessor& processor, const juce::String& setting)
{
    const auto id = setting.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto valueText = setting.fromFirstOccurrenceOf ("=", false, false).trim();
    auto* parameter = processor.valueTreeState.getParameter (id);
    if (parameter == nullptr || valueText.isEmpty())
        return false;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (brumo::NumberReader::readLeading (valueText))));
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray positional, settings;
    int blockSize = 512;
    double tailSeconds = 0.0;
    juce::File presetFile, stateFile;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const bool hasValue = i + 1 < argc;

        if (arg == "--block" && hasValue)
            blockSize = juce::String (argv[++i]).getIntValue();
        else if (arg == "--preset" && hasValue)
            presetFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--state" && hasValue)
            stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--tail" && hasValue)
            tailSeconds = brumo::NumberReader::readLeading (argv[++i]);
        else if (arg == "--help" || arg == "-h")
            return printUsage(), 0;
        else if (arg.contains ("="))
            settings.add (arg);
        else
            positional.add (arg);
    }

    if (positional.size() != 2 || blockSize < 1 || blockSize > 65536 || tailSeconds < 0.0 || tailSeconds > 60.0)
        return printUsage(), 2;

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto inputFile = cwd.getChildFile (positional[0]);
    const auto outputFile = cwd.getChildFile (positional[1]);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (inputFile));
    if (reader == nullptr)
        return fail ("cannot read " + inputFile.getFullPathName());

    const int inputChannels = static_cast<int> (reader->numChannels);
    if (inputChannels < 1 || inputChannels > 2)
        return fail ("only mono and stereo input files are supported");

    brumo::PluginProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (inputChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    if (! processor.setBusesLayout (layout))
        return fail ("the processor refused the channel layout");

    if (stateFile != juce::File())
    {
        juce::MemoryBlock state;
        if (! stateFile.loadFileAsData (state))
            return fail ("cannot read " + stateFile.getFullPathName());
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }

    if (presetFile != juce::File() && ! applyPreset (processor, presetFile))
        return fail ("cannot read preset " + presetFile.getFullPathName());

    for (const auto& setting : settings)
        if (! applySetting (processor, setting))
            return fail ("unknown parameter setting " + setting);

    const double sampleRate = reader->sampleRate;
    const auto inputLength = static_cast<juce::int64> (reader->lengthInSamples);
    const auto totalLength = inputLength + static_cast<juce::int64> (tailSeconds * sampleRate);

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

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

    outputFile.deleteFile();
    auto stream = outputFile.createOutputStream();
    if (stream == nullptr)
        return fail ("cannot write " + outputFile.getFullPathName());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));
    if (writer == nullptr)
        return fail ("cannot create a WAV writer");
    stream.release();  // now owned by the writer

    if (! writer->writeFromAudioSampleBuffer (output, 0, output.getNumSamples()))
        return fail ("writing " + outputFile.getFullPathName() + " failed");

    return 0;
}
