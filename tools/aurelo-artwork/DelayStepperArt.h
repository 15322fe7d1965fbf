#pragma once

#include <juce_graphics/juce_graphics.h>

namespace aurelo
{
// The delay time stepper's five images. Together they make one capsule: a dark
// key at each end with an amber arrow, and between them a lit amber window on
// which the editor writes the note value in black. Each image is the part of the
// capsule that lands under its button (or under the window area, which reaches a
// little under both keys) at the stepper's 108 x 37 size.
class DelayStepperArt
{
public:
    enum class Piece { label, leftUp, leftDown, rightUp, rightDown };

    static juce::Image draw (Piece piece);

private:
    static void drawKey (class Canvas& canvas, bool left, bool pressed);
};
} // namespace aurelo
