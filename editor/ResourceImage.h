#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brumo
{
// An embedded bitmap by its resource name ("background_png"), decoded once through
// juce::ImageCache; a null image when the resource is missing or unreadable.
juce::Image loadResourceImage (const char* resourceName);
} // namespace brumo
