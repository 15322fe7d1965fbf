#pragma once

#include <juce_graphics/juce_graphics.h>

namespace aurelo
{
// The singer: a stylised face in profile at the editor's left edge, transparent
// elsewhere, one bitmap per step of the Comp knob, from calm (0) to
// full-throated (6): the jaw drops, the head tilts back, the brow lifts, and the
// voice rings out in arcs.
class FaceArt
{
public:
    static constexpr int count = 7;
    static juce::Image draw (int index);

    struct Expression;

private:
    static juce::Path headShape (const Expression& e, juce::Path& profile, juce::Path& mouth);
};
} // namespace aurelo
