#pragma once

#include <juce_core/juce_core.h>

namespace aurelo
{
// The preset bar's two icons as SVG text: one black path each, since the bar
// recolours black to its own amber.
class IconArt
{
public:
    static juce::String save(); // a floppy disk, view box 0 0 66 65
    static juce::String menu(); // three bars with rounded ends, view box 0 0 59 65

private:
    static juce::String document (int width, int height, const juce::String& pathData);
};
} // namespace aurelo
