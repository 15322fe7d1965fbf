#include "engine/delay/EchoLine.h"

#include <algorithm>

namespace brumo
{
void EchoLine::setMaximumDelayInSamples (int maximumDelay)
{
    // The framework's ring: the maximum delay plus one, at least four samples.
    totalSize = std::max (4, maximumDelay + 1);
    data.assign (static_cast<size_t> (totalSize + guard), 0.0f);
    head = 0;
}

void EchoLine::reset() noexcept
{
    std::fill (data.begin(), data.end(), 0.0f);
    head = 0;
}

float EchoLine::step (float input, Split delay) noexcept
{
    write (&input, 1);
    return interpolate (data.data() + positionBack (-1, delay.whole), delay.fraction);
}

void EchoLine::read (float* output, const Split* delays, int numSamples) const noexcept
{
    const auto* ring = data.data();
    for (int i = 0; i < numSamples; ++i)
        output[i] = interpolate (ring + positionBack (i, delays[i].whole), delays[i].fraction);
}

void EchoLine::read (float* output, Split delay, int numSamples) const noexcept
{
    // One delay: the reads walk forward through the ring, wrapping at most once.
    const auto fraction = delay.fraction;
    for (int done = 0; done < numSamples;)
    {
        const auto position = positionBack (done, delay.whole);
        const auto run = std::min (numSamples - done, totalSize - position);
        const auto* oldest = data.data() + position;
        auto* out = output + done;
        for (int i = 0; i < run; ++i)
            out[i] = interpolate (oldest + i, fraction);
        done += run;
    }
}

void EchoLine::write (const float* input, int numSamples) noexcept
{
    auto* ring = data.data() + guard;
    for (int done = 0; done < numSamples;)
    {
        const auto run = std::min (numSamples - done, totalSize - head);
        std::copy (input + done, input + done + run, ring + head);

        // The last three ring samples also stand in front of the first.
        const auto firstGuarded = totalSize - guard;
        for (int position = std::max (head, firstGuarded); position < head + run; ++position)
            data[static_cast<size_t> (position - firstGuarded)] = ring[position];

        head += run;
        if (head == totalSize)
            head = 0;
        done += run;
    }
}
} // namespace brumo
