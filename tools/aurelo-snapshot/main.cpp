// Renders the plug-in editor headlessly to a PNG file, as a host would show it.
//
//   aurelo-snapshot [--scale S] [--level RMS] [--bypassed] output.png
//
// --scale is the interface scale (0.66 ... 1.5, default 1), --level an RMS reading
// shown on both meters (default 0: silent), --bypassed shows the bypass overlay.
// `aurelo-snapshot docs/aurelo.png` writes the README picture.

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "engine/parameters/ParameterIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
int usage()
{
    std::cerr << "usage: aurelo-snapshot [--scale S] [--level RMS] [--bypassed] output.png\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    float scale = 1.0f, level = 0.0f;
    bool bypassed = false;
    juce::String output;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--scale" && i + 1 < argc)
            scale = juce::String (argv[++i]).getFloatValue();
        else if (arg == "--level" && i + 1 < argc)
            level = juce::String (argv[++i]).getFloatValue();
        else if (arg == "--bypassed")
            bypassed = true;
        else if (output.isEmpty() && ! arg.startsWith ("--"))
            output = arg;
        else
            return usage();
    }
    if (output.isEmpty() || ! (scale >= 0.25f && scale <= 4.0f) || ! (level >= 0.0f && level <= 1.0f))
        return usage();

    juce::ScopedJuceInitialiser_GUI gui;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (output);

    brumo::PluginProcessor processor;
    processor.uiScale = scale;
    if (bypassed)
        processor.valueTreeState.getParameter (brumo::ParameterIds::bypass)->setValueNotifyingHost (1.0f);

    juce::Image picture;
    {
        brumo::PluginEditor editor (processor);
        processor.inputLevel.rms = level;
        processor.outputLevel.rms = level;
        // The meters smooth their reading once per paint: let them settle first.
        for (int i = 0; i < (level > 0.0f ? 40 : 1); ++i)
            picture = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    }

    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (picture, stream))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return 1;
    }
    std::cout << file.getFullPathName() << " (" << picture.getWidth() << " x " << picture.getHeight() << ")\n";
    return 0;
}
