#pragma once

#include <juce_graphics/juce_graphics.h>

namespace aurelo
{
// The four reverb switches, 88 x 52 each: the reverb's name over a short bar, in
// amber. The editor shows the same image as a grey silhouette while the reverb is
// off, so the name and the bar are the whole shape.
class ReverbButtonArt
{
public:
    static juce::Image draw (const juce::String& word);
};
} // namespace aurelo
