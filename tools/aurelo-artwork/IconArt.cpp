/*
 * Builds the preset bar's icons as standalone SVG text. save and menu each pass a view-box size
 * and one path string to document, which wraps it in a single black path whose width, height and
 * view box all match.
 */
#include "tools/aurelo-artwork/IconArt.h"

namespace aurelo
{
juce::String IconArt::document (int width, int height, const juce::String& pathData)
{
    const auto w = juce::String (width), h = juce::String (height);
    // The even-odd rule makes nested subpaths alternate between hole and fill, so in save the
    // window and the label are cut out of the body while the slot inside the window is filled
    // again.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h
         + "\">\n  <path fill=\"#000000\" fill-rule=\"evenodd\" d=\"" + pathData + "\"/>\n</svg>\n";
}

juce::String IconArt::save()
{
    // Body with the clipped corner, the shutter window with its slot, and the label.
    return document (66, 65,
                     "M11 4H48L62 18V54A7 7 0 0 1 55 61H11A7 7 0 0 1 4 54V11A7 7 0 0 1 11 4Z"
                     "M18 8H44A2 2 0 0 1 46 10V22A2 2 0 0 1 44 24H18A2 2 0 0 1 16 22V10A2 2 0 0 1 18 8Z"
                     "M36 11H41V21H36Z"
                     "M16 34H50A3 3 0 0 1 53 37V57H13V37A3 3 0 0 1 16 34Z");
}

juce::String IconArt::menu()
{
    // Each bar is 10 units tall with 5-unit arc ends, and the bars are 5.5 units apart.
    return document (59, 65,
                     "M9 12H50A5 5 0 0 1 50 22H9A5 5 0 0 1 9 12Z"
                     "M9 27.5H50A5 5 0 0 1 50 37.5H9A5 5 0 0 1 9 27.5Z"
                     "M9 43H50A5 5 0 0 1 50 53H9A5 5 0 0 1 9 43Z");
}
} // namespace aurelo
