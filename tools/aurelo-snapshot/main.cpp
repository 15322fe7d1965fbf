// aurelo-snapshot: draws the editor into a PNG, without a display.
//
//   aurelo-snapshot OUT.png [--scale S] [--voice SECONDS] [id=value ...]
//
// The processor starts on its start preset; settings (plain values, as for
// aurelo-render) follow. --voice runs that many seconds of the voice-like test
// signal through the processor first, so the meters show a singer's level.
// docs/aurelo.png is `aurelo-snapshot docs/aurelo.png --voice 2`.

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "tools/aurelo-testsignal/VoiceLikeSignal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>
#include <memory>

namespace
{
void printUsage (std::ostream& out)
{
    out << "usage: aurelo-snapshot OUT.png [--scale S] [--voice SECONDS] [id=value ...]\n"
           "Draws the editor at the interface scale S (0.5 to 2, default 1) into OUT.png.\n";
}

int refuse (const juce::String& reason)
{
    std::cerr << "aurelo-snapshot: " << reason << "\n";
    printUsage (std::cerr);
    return 2;
}

bool applySetting (brumo::PluginProcessor& processor, const juce::String& setting)
{
    const auto id = setting.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto valueText = setting.fromFirstOccurrenceOf ("=", false, false).trim();
    auto* parameter = processor.valueTreeState.getParameter (id);
    if (parameter == nullptr || valueText.isEmpty())
        return false;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (valueText.getFloatValue()));
    return true;
}

void sing (brumo::PluginProcessor& processor, double seconds)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    auto audio = aurelo::makeVoiceLikeSignal (sampleRate, (int) (seconds * sampleRate), 2);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start,
                                        juce::jmin (blockSize, audio.getNumSamples() - start));
        processor.processBlock (block, midi);
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::String output;
    float scale = 1.0f;
    double voiceSeconds = 0.0;
    juce::StringArray settings;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h")
            return printUsage (std::cout), 0;
        if (arg == "--scale" && hasValue)
            scale = juce::String (argv[++i]).getFloatValue();
        else if (arg == "--voice" && hasValue)
            voiceSeconds = juce::String (argv[++i]).getDoubleValue();
        else if (arg.startsWith ("-"))
            return refuse ("unknown option " + arg);
        else if (arg.contains ("="))
            settings.add (arg);
        else if (output.isEmpty())
            output = arg;
        else
            return refuse ("more than one output file");
    }
    if (output.isEmpty())
        return refuse ("no output file");
    if (scale < 0.5f || scale > 2.0f)
        return refuse ("the scale must lie between 0.5 and 2");
    if (voiceSeconds < 0.0 || voiceSeconds > 30.0)
        return refuse ("the voice must last between 0 and 30 seconds");

    // Drawn without a display: the framework would otherwise connect to ":0" when
    // DISPLAY is unset, to whatever X server another process runs there.
    setenv ("DISPLAY", "headless", 1);
    juce::ScopedJuceInitialiser_GUI framework;
    auto processor = std::make_unique<brumo::PluginProcessor>();
    for (const auto& setting : settings)
        if (! applySetting (*processor, setting))
            return refuse ("unknown parameter setting " + setting);
    if (voiceSeconds > 0.0)
        sing (*processor, voiceSeconds);

    processor->uiScale = scale;
    int exitCode = 0;
    {
        brumo::PluginEditor editor (*processor);
        // Let the attachments and the preset bar settle.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

        // The meters smooth their reading by one step per paint: paint until they
        // have settled on the processor's level.
        juce::Image picture;
        for (int paint = 0; paint < 60; ++paint)
            picture = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (output);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (picture, stream))
        {
            std::cerr << "aurelo-snapshot: cannot write " << file.getFullPathName() << "\n";
            exitCode = 1;
        }
    }
    processor->releaseResources();
    return exitCode;
}
