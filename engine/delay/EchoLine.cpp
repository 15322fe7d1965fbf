#include "engine/delay/EchoLine.h"

#include <algorithm>

namespace brumo
{
void EchoLine::setMaximumDelayInSamples (int maximumDelay)
{
    // The framework's ring: the maximum delay plus one, at least four samples.
    ring.setSize (std::max (4, maximumDelay + 1));
    ring.allocate();
}

void EchoLine::reset() noexcept
{
    ring.clear();
}

float EchoLine::step (float input, Split delay) noexcept
{
    ring.push (input);
    return interpolate (ring.at (ring.positionBack (-1, delay.whole)), delay.fraction);
}

void EchoLine::read (float* output, const Split* delays, int numSamples) const noexcept
{
    for (int i = 0; i < numSamples; ++i)
        output[i] = interpolate (ring.at (ring.positionBack (i, delays[i].whole)), delays[i].fraction);
}

void EchoLine::read (float* output, Split delay, int numSamples) const noexcept
{
    // One delay: the reads walk forward through the ring, wrapping at most once.
    const auto fraction = delay.fraction;
    for (int done = 0; done < numSamples;)
    {
        const auto position = ring.positionBack (done, delay.whole);
        const auto run = std::min (numSamples - done, ring.getSize() - position);
        const auto* oldest = ring.at (position);
        auto* out = output + done;
        for (int i = 0; i < run; ++i)
            out[i] = interpolate (oldest + i, fraction);
        done += run;
    }
}
} // namespace brumo
