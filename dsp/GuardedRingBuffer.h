#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace rilk
{
// One channel of a delay line's samples in a ring that runs forward in time, with
// copies of the ring's last `guard` samples standing in front of its first. So the
// `guard` samples older than any ring sample lie right before it in memory, and an
// interpolating read of guard + 1 neighbours never wraps. The reads are the owner's.
template <int guard>
class GuardedRingBuffer
{
public:
    static_assert (guard >= 1, "a ring without guard samples needs no guard writes");

    // Takes the ring's length; storage follows with allocate().
    void setSize (int ringSize) noexcept { size = ringSize; }
    int getSize() const noexcept { return size; }

    // Allocates the guard and ring samples, cleared.
    void allocate()
    {
        samples.assign (static_cast<size_t> (size + guard), 0.0f);
        head = 0;
    }

    void clear() noexcept
    {
        std::fill (samples.begin(), samples.end(), 0.0f);
        head = 0;
    }

    // Where the next push goes.
    int getHead() const noexcept { return head; }

    // The ring position whole samples behind where the push stepsAhead pushes from now
    // goes; the two together stay within one ring length of the head.
    int positionBack (int stepsAhead, int whole) const noexcept
    {
        auto position = head + stepsAhead - whole;
        if (position < 0)
            position += size;
        else if (position >= size)
            position -= size;
        return position;
    }

    // The longest run of pushes that can follow its pops, for reads between smallestWhole
    // and largestWhole samples back: every read then falls on samples pushed before the
    // run and not overwritten within it.
    int longestRunAhead (int smallestWhole, int largestWhole) const noexcept
    {
        return std::min (smallestWhole, size - guard - largestWhole);
    }

    // at (position)[guard] is the ring sample at position, at (position)[0] the one
    // guard samples older.
    const float* at (int position) const noexcept { return samples.data() + position; }

    void push (float sample) noexcept
    {
        samples[static_cast<size_t> (head + guard)] = sample;
        const auto firstGuarded = size - guard;
        if (head >= firstGuarded)
            samples[static_cast<size_t> (head - firstGuarded)] = sample;
        if (++head == size)
            head = 0;
    }

    // numSamples pushes, in runs that stop at the ring's end.
    void write (const float* input, int numSamples) noexcept
    {
        auto* ring = samples.data() + guard;
        const auto firstGuarded = size - guard;
        for (int done = 0; done < numSamples;)
        {
            const auto run = std::min (numSamples - done, size - head);
            std::copy (input + done, input + done + run, ring + head);

            for (int position = std::max (head, firstGuarded); position < head + run; ++position)
                samples[static_cast<size_t> (position - firstGuarded)] = ring[position];

            head += run;
            if (head == size)
                head = 0;
            done += run;
        }
    }

private:
    std::vector<float> samples; // guard samples, then the ring
    int size = 0;
    int head = 0;
};
} // namespace rilk
