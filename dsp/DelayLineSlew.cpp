#include "dsp/DelayLineSlew.h"

#include <algorithm>
#include <cmath>

namespace rilk
{
template <typename SampleType, typename InterpolationType>
DelayLineSlew<SampleType, InterpolationType>::DelayLineSlew (int maxDelay) : DelayLine<SampleType, InterpolationType> (maxDelay)
{
}

template <typename SampleType, typename InterpolationType>
DelayLineSlew<SampleType, InterpolationType>::~DelayLineSlew() = default;

template <typename SampleType, typename InterpolationType>
void DelayLineSlew<SampleType, InterpolationType>::prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    smoother.prepare ({ sampleRate, static_cast<juce::uint32> (juce::jmax (maximumBlockSize, 1)), static_cast<juce::uint32> (numChannels) });
    DelayLine<SampleType, InterpolationType>::prepare (sampleRate, maximumBlockSize, numChannels);
}

template <typename SampleType, typename InterpolationType>
void DelayLineSlew<SampleType, InterpolationType>::reset()
{
    DelayLine<SampleType, InterpolationType>::reset();
    smoother.reset (static_cast<double> (this->delay));
}

template <typename SampleType, typename InterpolationType>
SampleType DelayLineSlew<SampleType, InterpolationType>::popSample (int channel, SampleType delayInSamples, bool updateReadPointer)
{
    if (delayInSamples >= 0)
    {
        this->delay = std::min (delayInSamples, static_cast<SampleType> (this->totalSize - 1));
        this->splitDelay();
    }

    const auto smoothed = static_cast<SampleType> (smoother.processSample (channel, static_cast<double> (this->delay)));
    const SampleType current = static_cast<SampleType> (this->delayInteger) + this->delayFraction;
    if (std::abs (static_cast<double> (current - smoothed)) >= 1.0e-12)
    {
        this->delayInteger = static_cast<int> (std::floor (smoothed));
        this->delayFraction = smoothed - static_cast<SampleType> (this->delayInteger);
    }

    const auto result = this->readLinear (channel);
    if (updateReadPointer)
        this->advanceReadPosition (channel);
    return result;
}

template <typename SampleType, typename InterpolationType>
void DelayLineSlew<SampleType, InterpolationType>::smoothDelay (int channel, SampleType delayInSamples, int& whole,
                                                                SampleType& fraction) noexcept
{
    if (delayInSamples >= 0)
    {
        this->delay = std::min (delayInSamples, static_cast<SampleType> (this->totalSize - 1));
        this->splitDelay();
    }

    const auto smoothed = static_cast<SampleType> (smoother.processSample (channel, static_cast<double> (this->delay)));
    const SampleType current = static_cast<SampleType> (this->delayInteger) + this->delayFraction;
    if (std::abs (static_cast<double> (current - smoothed)) >= 1.0e-12)
    {
        this->delayInteger = static_cast<int> (std::floor (smoothed));
        this->delayFraction = smoothed - static_cast<SampleType> (this->delayInteger);
    }

    whole = this->delayInteger;
    fraction = this->delayFraction;
}

namespace
{
// One line's glide over a chunk: smoothDelay's steps with the line's split in locals.
template <typename Line, typename SampleType>
struct Glide
{
    Line& line;
    const SampleType* delays;
    int* whole;
    SampleType* fraction;
    SampleType target, delayFraction, longest;
    int delayInteger;
    double state = 0.0; // the smoother's, held here over the chunk

    Glide (Line& l, SampleType t, int integer, SampleType f, int totalSize, const SampleType* d, int* w, SampleType* fr)
        : line (l), delays (d), whole (w), fraction (fr), target (t), delayFraction (f),
          longest (static_cast<SampleType> (totalSize - 1)), delayInteger (integer)
    {
    }

    void step (int k) noexcept
    {
        if (delays[k] >= 0)
        {
            target = std::min (delays[k], longest);
            delayInteger = static_cast<int> (std::floor (target));
            delayFraction = target - static_cast<SampleType> (delayInteger);
        }

        const auto smoothed = static_cast<SampleType> (line.smoother.step (state, static_cast<double> (target)));
        const SampleType current = static_cast<SampleType> (delayInteger) + delayFraction;
        if (std::abs (static_cast<double> (current - smoothed)) >= 1.0e-12)
        {
            delayInteger = static_cast<int> (std::floor (smoothed));
            delayFraction = smoothed - static_cast<SampleType> (delayInteger);
        }

        whole[k] = delayInteger;
        fraction[k] = delayFraction;
    }
};
} // namespace

template <typename SampleType, typename InterpolationType>
void DelayLineSlew<SampleType, InterpolationType>::smoothDelays (int channel, const SampleType* delaysInSamples, int n,
                                                                 int* whole, SampleType* fraction) noexcept
{
    Glide<DelayLineSlew, SampleType> glide (*this, this->delay, this->delayInteger, this->delayFraction, this->totalSize,
                                            delaysInSamples, whole, fraction);
    glide.state = smoother.getState (channel);
    for (int k = 0; k < n; ++k)
        glide.step (k);

    this->delay = glide.target;
    this->delayInteger = glide.delayInteger;
    this->delayFraction = glide.delayFraction;
    smoother.setState (channel, glide.state);
}

template <typename SampleType, typename InterpolationType>
void DelayLineSlew<SampleType, InterpolationType>::smoothDelays (DelayLineSlew& first, DelayLineSlew& second, int channel,
                                                                 const SampleType* firstDelays, const SampleType* secondDelays,
                                                                 int n, int* firstWhole, SampleType* firstFraction,
                                                                 int* secondWhole, SampleType* secondFraction) noexcept
{
    Glide<DelayLineSlew, SampleType> a (first, first.delay, first.delayInteger, first.delayFraction, first.totalSize,
                                        firstDelays, firstWhole, firstFraction);
    Glide<DelayLineSlew, SampleType> b (second, second.delay, second.delayInteger, second.delayFraction,
                                        second.totalSize, secondDelays, secondWhole, secondFraction);
    a.state = first.smoother.getState (channel);
    b.state = second.smoother.getState (channel);
    for (int k = 0; k < n; ++k)
    {
        a.step (k);
        b.step (k);
    }

    first.delay = a.target, first.delayInteger = a.delayInteger, first.delayFraction = a.delayFraction;
    second.delay = b.target, second.delayInteger = b.delayInteger, second.delayFraction = b.delayFraction;
    first.smoother.setState (channel, a.state);
    second.smoother.setState (channel, b.state);
}

template class DelayLineSlew<float, DelayLineInterpolationTypes::Linear>;
} // namespace rilk
