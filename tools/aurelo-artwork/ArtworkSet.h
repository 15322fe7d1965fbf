#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace aurelo
{
// Every file the artwork tool writes: the bitmaps under images/ and the icons
// under icons/, each with the function that makes its bytes.
class ArtworkSet
{
public:
    struct Item
    {
        juce::String path; // relative to the output folder, e.g. "images/knob_4.png"
        std::function<juce::MemoryBlock()> make;
    };

    static std::vector<Item> all();

    // Writes every item under the folder, each file replaced only once complete; false
    // with a reason naming the file at the first that cannot be written.
    static bool writeAll (const juce::File& folder, juce::String& error);
};
} // namespace aurelo
