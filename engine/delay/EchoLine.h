#pragma once

#include "dsp/GuardedRingBuffer.h"

namespace brumo
{
// The framework's delay line with third-order Lagrange interpolation
// (juce::dsp::DelayLine<float, Lagrange3rd>) as the delay effect runs it: one channel,
// every pop right after its push, at a delay set just before. Same ring length, same
// interpolation arithmetic term for term, so every read gives the same bits; but the
// ring runs forward in time with three guard samples in front, so four neighbours are
// always contiguous and a whole run of reads or writes goes without a modulo.
// Plain version, compared bit for bit in the tests: the framework's line itself
// (tests/engine/delay/EchoLineTests.cpp).
class EchoLine
{
public:
    // Whole part (after the interpolator's borrow of one sample) and fraction of a delay.
    struct Split
    {
        int whole = 0;
        float fraction = 0.0f;
    };

    // Allocates; clears the line.
    void setMaximumDelayInSamples (int maximumDelay);
    int getMaximumDelayInSamples() const noexcept { return ring.getSize() - 1; }
    int getTotalSize() const noexcept { return ring.getSize(); }

    void reset() noexcept;

    // What setDelay makes of a delay: clamped to [0, maximum], the whole part, and the
    // borrow that keeps the fraction in [1, 2) once the whole part allows it.
    Split split (float delay) const noexcept
    {
        const auto upper = static_cast<float> (ring.getSize() - 1);
        const auto clamped = delay < 0.0f ? 0.0f : (upper < delay ? upper : delay);
        // Truncation is the floor here: the clamped delay is never negative (a NaN
        // converts alike either way).
        Split s { static_cast<int> (clamped), 0.0f };
        s.fraction = clamped - static_cast<float> (s.whole);
        if (s.whole >= 1)
        {
            s.fraction++;
            s.whole--;
        }
        return s;
    }

    static float interpolate (const float* oldest, float fraction) noexcept
    {
        // oldest[3] is the sample whole steps back, oldest[0] the one three before it.
        const auto value1 = oldest[3];
        const auto value2 = oldest[2];
        const auto value3 = oldest[1];
        const auto value4 = oldest[0];
        const auto d1 = fraction - 1.f;
        const auto d2 = fraction - 2.f;
        const auto d3 = fraction - 3.f;
        const auto c1 = -d1 * d2 * d3 / 6.f;
        const auto c2 = d2 * d3 * 0.5f;
        const auto c3 = -d1 * d3 * 0.5f;
        const auto c4 = d1 * d2 / 6.f;
        return value1 * c1 + fraction * (value2 * c2 + value3 * c3 + value4 * c4);
    }

    // One push and the pop after it, at any delay.
    float step (float input, Split delay) noexcept;

    // The longest run of steps that can read before it writes.
    int longestRunAhead (int smallestWhole, int largestWhole) const noexcept
    {
        return ring.longestRunAhead (smallestWhole, largestWhole);
    }

    bool canRunAhead (int numSamples, int smallestWhole, int largestWhole) const noexcept
    {
        return numSamples <= longestRunAhead (smallestWhole, largestWhole);
    }

    // The pops of the next numSamples steps, each at its own delay, or all at one.
    // Only where canRunAhead holds; the pushes follow with write().
    void read (float* output, const Split* delays, int numSamples) const noexcept;
    void read (float* output, Split delay, int numSamples) const noexcept;

    // The pushes of numSamples steps.
    void write (const float* input, int numSamples) noexcept { ring.write (input, numSamples); }

private:
    // The three neighbours before the sample a read starts from.
    static constexpr int guard = 3;

    rilk::GuardedRingBuffer<guard> ring;
};
} // namespace brumo
