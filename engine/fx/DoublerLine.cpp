#include "engine/fx/DoublerLine.h"

#include <algorithm>
#include <cmath>

namespace brumo
{
DoublerLine::DoublerLine (int maxDelay)
{
    for (auto& line : lines)
        line.setSize (std::max (maxDelay + 2, 4));
}

void DoublerLine::prepare()
{
    for (auto& line : lines)
        line.allocate();
    reset();
}

void DoublerLine::reset() noexcept
{
    for (auto& line : lines)
        line.clear();
    allpassState = { 0.0f, 0.0f };
}

void DoublerLine::setDelay (float delayInSamples) noexcept
{
    delay = delayInSamples > 0 ? std::min (delayInSamples, static_cast<float> (getTotalSize() - 1)) : 0.0f;
}

void DoublerLine::push (float* const* channels, int start, int numSamples) noexcept
{
    for (size_t c = 0; c < 2; ++c)
        lines[c].write (channels[c] + start, numSamples);
}

void DoublerLine::process (float* left, float* right, int numSamples) noexcept
{
    // The whole/fraction split and the all-pass borrow, as the first pop after
    // setting the delay makes them.
    auto whole = static_cast<int> (std::floor (delay));
    auto fraction = delay - static_cast<float> (whole);
    if (fraction < 0.618f && whole >= 1)
    {
        whole -= 1;
        fraction += 1;
    }
    const auto alpha = (1 - fraction) / (1 + fraction);

    float* const channels[] { left, right };
    auto state0 = allpassState[0], state1 = allpassState[1];
    const auto& ring = lines[0];
    const auto totalSize = ring.getSize();

    for (int start = 0; start < numSamples;)
    {
        // A run can write before it reads where every read lies behind its pushes and
        // ahead of what they overwrite; runs also stop at the ring's end.
        const auto readPosition = ring.positionBack (0, whole);
        const auto length = std::min ({ numSamples - start, ring.longestRunAhead (whole, whole), totalSize - readPosition, totalSize - ring.getHead() });

        if (length < 1)
        {
            // One push and one pop at a time.
            push (channels, start, 1);
            const auto position = ring.positionBack (-1, whole);
            for (size_t c = 0; c < 2; ++c)
            {
                const auto* at = lines[c].at (position);
                const auto x1 = at[1], x2 = at[0];
                auto& state = c == 0 ? state0 : state1;
                const auto result = fraction == 0 ? x1 : x2 + alpha * (x1 - state);
                state = result;
                channels[c][start] = result;
            }
            ++start;
            continue;
        }

        push (channels, start, length);

        // at[i + 1] is the sample whole steps before push i, at[i] the one before it.
        const auto* at0 = lines[0].at (readPosition);
        const auto* at1 = lines[1].at (readPosition);
        auto* out0 = left + start;
        auto* out1 = right + start;
        if (fraction == 0)
        {
            std::copy (at0 + 1, at0 + 1 + length, out0);
            std::copy (at1 + 1, at1 + 1 + length, out1);
            state0 = out0[length - 1];
            state1 = out1[length - 1];
        }
        else
        {
            for (int i = 0; i < length; ++i)
            {
                state0 = at0[i] + alpha * (at0[i + 1] - state0);
                state1 = at1[i] + alpha * (at1[i + 1] - state1);
                out0[i] = state0;
                out1[i] = state1;
            }
        }
        start += length;
    }

    allpassState = { state0, state1 };
}
} // namespace brumo
