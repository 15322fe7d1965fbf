#pragma once

#include "editor/EditorLayout.h"

#include <juce_graphics/juce_graphics.h>

namespace aurelo
{
// The four section switches (EQ, FX, Delay, Reverb), 1521 x 1160 each, stretched
// by the editor over their buttons. The "on" image is also the one the editor
// turns into a flat grey silhouette while the section is off, so everything in
// it is a clear solid shape: a key outline, the power symbol and the name. The
// "over" image is the on image lit up, shown while the pointer is over it.
class SectionButtonArt
{
public:
    static constexpr int width = 1521;
    static constexpr int height = 1160;

    static juce::Image draw (brumo::EditorLayout::Section section, bool over);
};
} // namespace aurelo
