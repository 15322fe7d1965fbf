#pragma once

#include "dsp/GuardedRingBuffer.h"

#include <array>

namespace brumo
{
// The doubler's stereo delay line: rilk::DelayLine<float, Thiran> as the doubler runs
// it (a delay set per block, every pop right after its push), with the same ring
// length, the same borrow of a whole sample and the same all-pass arithmetic, so every
// output has the same bits. The rings run forward in time with a guard sample in front;
// a run of samples writes its pushes first and then reads, with the two channels'
// all-pass recursions side by side, without a modulo or a call per sample.
// Plain version, compared bit for bit in the tests: the Thiran line itself
// (tests/engine/fx/DoublerMatchesReferenceTests.cpp).
class DoublerLine
{
public:
    // Holds delays up to maxDelay + 1 samples (at least 3), as the line it replaces.
    explicit DoublerLine (int maxDelay);

    // Allocates; ends in reset().
    void prepare();

    // Clears samples, positions and all-pass state; keeps the delay.
    void reset() noexcept;

    // Clamped to [0, totalSize - 1]; NaN and negative delays give 0.
    void setDelay (float delayInSamples) noexcept;

    // Delays both channels in place.
    void process (float* left, float* right, int numSamples) noexcept;

    int getTotalSize() const noexcept { return lines[0].getSize(); }

private:
    void push (float* const* channels, int start, int numSamples) noexcept;

    // Per channel, moving in step; the guard sample is the older of a read's two.
    std::array<rilk::GuardedRingBuffer<1>, 2> lines;
    std::array<float, 2> allpassState { 0.0f, 0.0f };
    float delay = 0.0f;
};
} // namespace brumo
