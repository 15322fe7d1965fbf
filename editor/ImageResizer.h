#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brumo
{
// Plain version, compared bit for bit in the tests: tests/editor/reference/ImageResizerReference.h
/** Rescales an image to exactly width x height pixels in its own pixel format, with
    a separable Lanczos-3 filter that widens by the ratio when shrinking, so that
    downscales are low-passed instead of aliased.

    Every channel is filtered on its own in the image's byte order (ARGB stays
    premultiplied, so transparent borders keep their colour); results are rounded
    and clamped to 8 bits. An ARGB pixel stays valid premultiplied: one whose alpha
    rang past 255 is scaled back as a whole, and no colour exceeds its alpha. Edges
    are extended by mirroring about the edge pixel.
    ARGB, RGB and SingleChannel sources are supported; any other format, a null
    source or a target under 1 x 1 gives a null image. Any thread: the only state it
    shares is a small lock-guarded set of recently computed, read-only filter taps. */
juce::Image resizeImageHighQuality (const juce::Image& source, int width, int height);

/** The inner loops the resizer runs on. Every path gives the same bytes; `best`
    takes the widest the processor supports, and the others are there so that each
    path can be checked. A path the processor lacks falls back to a narrower one. */
enum class ResizerInstructionSet
{
    best,
    portable,
    sse2,
    avx2
};

juce::Image resizeImageHighQuality (const juce::Image& source, int width, int height,
                                    ResizerInstructionSet instructions);
} // namespace brumo
