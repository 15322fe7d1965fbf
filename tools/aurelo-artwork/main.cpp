// aurelo-artwork: draws every bitmap and icon of the editor.
//
//   aurelo-artwork OUTPUT_DIR
//
// writes OUTPUT_DIR/images/*.png and OUTPUT_DIR/icons/*.svg. The committed files
// under resources/ are this tool's output (run it with resources as OUTPUT_DIR);
// the tests check that the two stay identical.

#include "tools/aurelo-artwork/ArtworkSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>

namespace
{
void printUsage (std::ostream& out)
{
    out << "usage: aurelo-artwork OUTPUT_DIR\n"
           "Draws the editor's artwork: OUTPUT_DIR/images/*.png and OUTPUT_DIR/icons/*.svg.\n"
           "The same output every run; run it with the source tree's resources folder to\n"
           "regenerate the committed artwork.\n";
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 2 && (juce::String (argv[1]) == "--help" || juce::String (argv[1]) == "-h"))
    {
        printUsage (std::cout);
        return 0;
    }
    if (argc != 2)
    {
        std::cerr << "aurelo-artwork: expected exactly one argument, the output folder (got " << (argc - 1) << ")\n";
        printUsage (std::cerr);
        return 2;
    }
    const juce::String argument (argv[1]);
    if (argument.isEmpty() || argument.startsWith ("-"))
    {
        std::cerr << "aurelo-artwork: unknown option " << argument << "\n";
        printUsage (std::cerr);
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
    if (folder.existsAsFile())
    {
        std::cerr << "aurelo-artwork: " << folder.getFullPathName() << " is a file, not a folder\n";
        return 2;
    }

    // Drawn without a display: the framework would otherwise connect to ":0" when
    // DISPLAY is unset, to whatever X server another process runs there.
    setenv ("DISPLAY", "headless", 1);
    juce::ScopedJuceInitialiser_GUI framework;
    juce::String error;
    if (! aurelo::ArtworkSet::writeAll (folder, error))
    {
        std::cerr << "aurelo-artwork: " << error << "\n";
        return 1;
    }
    return 0;
}
