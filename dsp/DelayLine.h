#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace rilk
{
namespace DelayLineInterpolationTypes
{
struct None {};    // whole-sample reads, the fraction is ignored
struct Linear {};  // linear interpolation between neighbouring samples
struct Thiran {};  // first-order Thiran all-pass interpolation
} // namespace DelayLineInterpolationTypes

// Per-channel ring buffer of samples, pushed and popped one sample at a time.
//
// Ring convention: a push stores at the channel's write position and then moves it
// one place down, so the newest sample lies at writePosition + 1, the one before at
// writePosition + 2 (modulo totalSize). The read position moves down likewise per
// pop. Pushing then popping at delay d returns the sample pushed d samples earlier;
// popping then pushing at d >= 1 returns the one pushed d samples before the
// current one (d = 0 then gives the oldest sample in the ring).
//
// Storage is allocated only by prepare(), which must run before any push, pop or
// reset; per-sample operations neither allocate nor lock.
template <typename SampleType, typename InterpolationType>
class DelayLine
{
public:
    // Holds delays up to maxDelay + 1 samples (at least 3).
    explicit DelayLine (int maxDelay);
    virtual ~DelayLine();

    // Clamped to [0, totalSize - 1]; the whole/fraction split is shared by all channels.
    virtual void setDelay (SampleType delayInSamples);

    // Reallocates only when the channel count or size changes; always ends in reset().
    virtual void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    // Clears samples, positions and all-pass state; keeps the delay.
    virtual void reset();

    virtual void pushSample (int channel, SampleType sample);

    // A non-negative delayInSamples sets the line's delay first, and it stays in force
    // for later pops of every channel. With updateReadPointer false (a tap) the read
    // position stays where it is.
    virtual SampleType popSample (int channel, SampleType delayInSamples = -1, bool updateReadPointer = true);

    SampleType getDelay() const noexcept { return delay; }
    int getTotalSize() const noexcept { return totalSize; }

    // Direct access for an owner that runs many samples at once instead of one push
    // and one pop per sample: the channel's ring of totalSize samples, its write and
    // read positions, and a move of both positions as numSamples push/pop pairs
    // would make (numSamples below totalSize).
    SampleType* getRing (int channel) noexcept { return buffer.getWritePointer (channel); }
    int getWritePosition (int channel) const noexcept { return writePosition[static_cast<size_t> (channel)]; }
    int getReadPosition (int channel) const noexcept { return readPosition[static_cast<size_t> (channel)]; }
    void advance (int channel, int numSamples) noexcept
    {
        for (auto* position : { &writePosition[static_cast<size_t> (channel)], &readPosition[static_cast<size_t> (channel)] })
        {
            *position -= numSamples;
            if (*position < 0)
                *position += totalSize;
        }
    }

    // The line's linear read, for an owner that reads a ring of `size` samples itself:
    // the index `offset` places above `index` (both below size), and the value
    // `fraction` of the way from `lower` to the sample above it, `upper`.
    static int indexAbove (int index, int offset, int size) noexcept
    {
        const auto i = index + offset;
        return i >= size ? i - size : i;
    }
    static SampleType interpolate (SampleType lower, SampleType upper, SampleType fraction) noexcept
    {
        return lower + fraction * (upper - lower);
    }
    // Between ring[position + whole] and the sample above it (whole below size).
    static SampleType readLinear (const SampleType* ring, int size, int position, int whole, SampleType fraction) noexcept
    {
        const auto i1 = indexAbove (position, whole, size);
        const auto i2 = indexAbove (i1, 1, size);
        return interpolate (ring[i1], ring[i2], fraction);
    }

    DelayLine (const DelayLine&) = delete;
    DelayLine& operator= (const DelayLine&) = delete;

protected:
    // Linear read between the sample at the current whole delay and the one before it.
    SampleType readLinear (int channel) const noexcept;
    void splitDelay() noexcept;
    void advanceReadPosition (int channel) noexcept;

    juce::AudioBuffer<SampleType> buffer;
    std::vector<SampleType> allpassState;
    std::vector<int> writePosition, readPosition;
    SampleType delay = 0, delayFraction = 0;
    int delayInteger = 0;
    int totalSize = 4;
    SampleType alpha = 0;
};
} // namespace rilk
