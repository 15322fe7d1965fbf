/*
 * A per-channel circular delay over a buffer of at least four samples. Both the write and the read
 * position move down one slot per step. With one push and one advancing pop per sample, the sample
 * pushed n samples ago sits at readPosition + n, so a delay of 0 returns the sample just pushed.
 * popSample splits the delay into an integer and a fraction, then reads with no interpolation,
 * linear interpolation or a first-order Thiran all-pass. Only the three float instantiations at
 * the end are compiled.
 */
#include "dsp/DelayLine.h"

#include <cmath>

namespace rilk
{
template <typename SampleType, typename InterpolationType>
DelayLine<SampleType, InterpolationType>::DelayLine (int maxDelay) : totalSize (std::max (maxDelay + 2, 4))
{
}

template <typename SampleType, typename InterpolationType>
DelayLine<SampleType, InterpolationType>::~DelayLine() = default;

template <typename SampleType, typename InterpolationType>
void DelayLine<SampleType, InterpolationType>::setDelay (SampleType delayInSamples)
{
    // NaN ends up at 0 along with negative delays rather than in the integer split.
    delay = delayInSamples > 0 ? std::min (delayInSamples, static_cast<SampleType> (totalSize - 1)) : SampleType (0);
    splitDelay();
}

template <typename SampleType, typename InterpolationType>
void DelayLine<SampleType, InterpolationType>::splitDelay() noexcept
{
    // For example, 3.25 splits into 3 and 0.25.
    delayInteger = static_cast<int> (std::floor (delay));
    delayFraction = delay - static_cast<SampleType> (delayInteger);
}

template <typename SampleType, typename InterpolationType>
void DelayLine<SampleType, InterpolationType>::prepare (double, int, int numChannels)
{
    // The buffer is reallocated only when its shape changes; reset clears it either way.
    if (buffer.getNumChannels() != numChannels || buffer.getNumSamples() != totalSize)
        buffer.setSize (numChannels, totalSize, false, false, false);

    const auto channels = static_cast<size_t> (numChannels);
    writePosition.resize (channels);
    readPosition.resize (channels);
    allpassState.resize (channels);

    reset();
}

template <typename SampleType, typename InterpolationType>
void DelayLine<SampleType, InterpolationType>::reset()
{
    std::fill (writePosition.begin(), writePosition.end(), 0);
    std::fill (readPosition.begin(), readPosition.end(), 0);
    std::fill (allpassState.begin(), allpassState.end(), SampleType (0));
    buffer.clear();
}

template <typename SampleType, typename InterpolationType>
void DelayLine<SampleType, InterpolationType>::pushSample (int channel, SampleType sample)
{
    auto& position = writePosition[static_cast<size_t> (channel)];
    buffer.setSample (channel, position, sample);
    // Adding totalSize before the modulo keeps the index non-negative, so position 0 steps to
    // totalSize - 1.
    position = (position + totalSize - 1) % totalSize;
}

template <typename SampleType, typename InterpolationType>
void DelayLine<SampleType, InterpolationType>::advanceReadPosition (int channel) noexcept
{
    auto& position = readPosition[static_cast<size_t> (channel)];
    position = (position + totalSize - 1) % totalSize;
}

template <typename SampleType, typename InterpolationType>
SampleType DelayLine<SampleType, InterpolationType>::readLinear (int channel) const noexcept
{
    return readLinear (buffer.getReadPointer (channel), totalSize, readPosition[static_cast<size_t> (channel)], delayInteger,
                       delayFraction);
}

template <typename SampleType, typename InterpolationType>
SampleType DelayLine<SampleType, InterpolationType>::popSample (int channel, SampleType delayInSamples, bool updateReadPointer)
{
    // A negative argument keeps the delay already set.
    if (delayInSamples >= 0)
        setDelay (delayInSamples);

    SampleType result;
    const auto* samples = buffer.getReadPointer (channel);
    const int base = readPosition[static_cast<size_t> (channel)];

    if constexpr (std::is_same_v<InterpolationType, DelayLineInterpolationTypes::None>)
    {
        // Both base and delayInteger are at most totalSize - 1, so one modulo brings the sum back
        // into range.
        result = samples[(base + delayInteger) % totalSize];
    }
    else if constexpr (std::is_same_v<InterpolationType, DelayLineInterpolationTypes::Linear>)
    {
        result = readLinear (channel);
    }
    else
    {
        static_assert (std::is_same_v<InterpolationType, DelayLineInterpolationTypes::Thiran>);

        // Borrow a whole sample so the all-pass works with a fraction in [0.618, 1.618),
        // where its phase delay is flattest; the stored split then needs no further borrow.
        if (delayFraction < static_cast<SampleType> (0.618) && delayInteger >= 1)
        {
            // The borrow is stored in the members. For example, 3.25 becomes 2 and 1.25, giving an
            // alpha of about -0.111. With delayInteger at 0 nothing is borrowed, and the fraction
            // stays below 0.618.
            delayInteger -= 1;
            delayFraction += 1;
        }
        alpha = (1 - delayFraction) / (1 + delayFraction);

        int i1 = base + delayInteger;
        int i2 = i1 + 1;
        // i1 only exceeds the buffer when i2 does, so the wrap is checked on i2 alone.
        if (i2 >= totalSize)
        {
            i1 %= totalSize;
            i2 %= totalSize;
        }
        const auto x1 = samples[i1], x2 = samples[i2];
        auto& state = allpassState[static_cast<size_t> (channel)];
        // This computes alpha * newer sample + older sample - alpha * previous output, with x1
        // being the newer sample. A zero fraction returns x1 directly, but the state is still
        // updated.
        result = delayFraction == 0 ? x1 : x2 + alpha * (x1 - state);
        state = result;
    }

    // With false the read position stays put, while the all-pass state has already moved on.
    if (updateReadPointer)
        advanceReadPosition (channel);

    return result;
}

// The template members are defined only in this file, so other parameter types would not link.
template class DelayLine<float, DelayLineInterpolationTypes::None>;
template class DelayLine<float, DelayLineInterpolationTypes::Linear>;
template class DelayLine<float, DelayLineInterpolationTypes::Thiran>;
} // namespace rilk
