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

template <typename SampleType, typename InterpolationType>
void DelayLineSlew<SampleType, InterpolationType>::smoothDelays (int channel, const SampleType* delaysInSamples, int n,
                                                                 int* whole, SampleType* fraction) noexcept
{
    // The same steps as smoothDelay, with the line's split held in locals.
    auto target = this->delay;
    auto delayInteger = this->delayInteger;
    auto delayFraction = this->delayFraction;
    const auto longest = static_cast<SampleType> (this->totalSize - 1);

    for (int k = 0; k < n; ++k)
    {
        if (delaysInSamples[k] >= 0)
        {
            target = std::min (delaysInSamples[k], longest);
            delayInteger = static_cast<int> (std::floor (target));
            delayFraction = target - static_cast<SampleType> (delayInteger);
        }

        const auto smoothed = static_cast<SampleType> (smoother.processSample (channel, static_cast<double> (target)));
        const SampleType current = static_cast<SampleType> (delayInteger) + delayFraction;
        if (std::abs (static_cast<double> (current - smoothed)) >= 1.0e-12)
        {
            delayInteger = static_cast<int> (std::floor (smoothed));
            delayFraction = smoothed - static_cast<SampleType> (delayInteger);
        }

        whole[k] = delayInteger;
        fraction[k] = delayFraction;
    }

    this->delay = target;
    this->delayInteger = delayInteger;
    this->delayFraction = delayFraction;
}

template class DelayLineSlew<float, DelayLineInterpolationTypes::Linear>;
} // namespace rilk
