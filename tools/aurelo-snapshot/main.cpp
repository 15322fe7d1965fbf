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
#include "engine/parameters/NumberReader.h"
#include "tools/aurelo-testsignal/VoiceLikeSignal.h"
#include "tools/support/ParameterSetting.h"
#include "tools/support/SafeFileWriter.h"
#include "tools/support/ToolArguments.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>
#include <memory>

namespace
{
const juce::String toolName ("aurelo-snapshot");

void printUsage (std::ostream& out)
{
    out << "usage: aurelo-snapshot OUT.png [--scale S] [--voice SECONDS] [id=value ...]\n"
           "Draws the editor at the interface scale S (0.5 to 2, default 1) into OUT.png, after\n"
           "SECONDS (0 to 30, default 0) of a voice-like signal and the settings (plain values, as\n"
           "aurelo-render --help lists them). OUT.png is replaced only once it is written\n"
           "completely; a device or pipe is written through, a symbolic link is followed.\n";
}

float scaleOf (const aurelo::ToolArguments& arguments)
{
    if (! arguments.has ("--scale"))
        return 1.0f;
    const auto value = brumo::NumberReader::readWhole (arguments.text ("--scale"));
    if (! value.has_value() || *value < 0.5 || *value > 2.0)
        arguments.failUsage ("the scale must lie between 0.5 and 2, not \"" + arguments.text ("--scale") + "\"");
    return static_cast<float> (*value);
}

void applySetting (brumo::PluginProcessor& processor, const aurelo::ToolArguments& arguments, const juce::String& setting)
{
    auto* parameter = processor.valueTreeState.getParameter (aurelo::ParameterSetting::idOf (setting));
    if (parameter == nullptr)
        arguments.failUsage ("unknown parameter setting " + setting);
    if (const auto applied = aurelo::ParameterSetting::apply (*parameter, setting); applied.failed())
        arguments.failUsage (applied.getErrorMessage());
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

int snapshot (const juce::ArgumentList& argumentList)
{
    const aurelo::ToolArguments arguments (toolName, argumentList, { "--scale", "--voice" });

    juce::StringArray files, settings;
    for (const auto& argument : arguments.getPositional())
        (argument.contains ("=") ? settings : files).add (argument);
    if (files.isEmpty())
        arguments.failUsage ("no output file");
    if (files.size() > 1)
        arguments.failUsage ("more than one output file");

    const auto output = aurelo::ToolArguments::resolve (files[0]);
    const float scale = scaleOf (arguments);
    const double voiceSeconds = arguments.number ("--voice", 0.0, 0.0, 30.0);

    auto processor = std::make_unique<brumo::PluginProcessor>();
    for (const auto& setting : settings)
        applySetting (*processor, arguments, setting);
    if (voiceSeconds > 0.0)
        sing (*processor, voiceSeconds);

    processor->uiScale = scale;
    juce::MemoryOutputStream png;
    bool drawn = false;
    {
        brumo::PluginEditor editor (*processor);
        // Let the attachments and the preset bar settle.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

        // The meters smooth their reading by one step per paint: paint until they
        // have settled on the processor's level.
        juce::Image picture;
        for (int paint = 0; paint < 60; ++paint)
            picture = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        drawn = juce::PNGImageFormat().writeImageToStream (picture, png);
    }
    processor->releaseResources();
    processor.reset();

    if (! drawn)
        juce::ConsoleApplication::fail (toolName + ": cannot make the PNG image", 1);

    // Written in one safe step: what the path names is never deleted first.
    if (const auto written = aurelo::SafeFileWriter::write (output, png.getData(), png.getDataSize()); written.failed())
        juce::ConsoleApplication::fail (toolName + ": " + written.getErrorMessage(), 1);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ArgumentList arguments (argc, argv);
    if (aurelo::ToolArguments::asksForHelp (arguments))
        return printUsage (std::cout), 0;

    // Drawn without a display: the framework would otherwise connect to ":0" when
    // DISPLAY is unset, to whatever X server another process runs there.
    setenv ("DISPLAY", "headless", 1);
    juce::ScopedJuceInitialiser_GUI framework;
    return juce::ConsoleApplication::invokeCatchingFailures ([&arguments] { return snapshot (arguments); });
}
