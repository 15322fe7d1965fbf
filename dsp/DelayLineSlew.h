#pragma once

#include "dsp/DelayLine.h"
#include "dsp/DelaySmoother.h"

#include <juce_dsp/juce_dsp.h>

namespace rilk
{
// A linear-interpolating delay line whose read delay follows the requested delay
// through a one-pole low-pass per channel, so a modulated delay glides instead of
// jumping. getDelay() keeps the unsmoothed target.
// Plain version, compared bit for bit in the tests: PlainGlide, the per-sample glide
// written out in tests/dsp/DelaySmootherTests.cpp, against which every form is checked.
template <typename SampleType, typename InterpolationType>
class DelayLineSlew : public DelayLine<SampleType, InterpolationType>
{
public:
    explicit DelayLineSlew (int maxDelay);
    ~DelayLineSlew() override;

    // Smoother state starts at zero, then at the current delay after every reset.
    void prepare (double sampleRate, int maximumBlockSize, int numChannels) override;
    void reset() override;
    SampleType popSample (int channel, SampleType delayInSamples = -1, bool updateReadPointer = true) override;

    // What popSample does before it reads, for an owner that reads the ring itself:
    // takes the requested delay (when not negative), steps this channel's smoother
    // and returns the whole and fractional delay the linear read uses.
    void smoothDelay (int channel, SampleType delayInSamples, int& whole, SampleType& fraction) noexcept;

    // smoothDelay for each of n requested delays in turn.
    void smoothDelays (int channel, const SampleType* delaysInSamples, int n, int* whole, SampleType* fraction) noexcept;

    // smoothDelays for up to maxGroupLines lines at once (one channel each): where
    // every requested delay of a line is a non-negative number, the targets and the
    // final splits run across the chunk and only the smoothers' recursions run sample
    // by sample, all lines interleaved; any other line glides as smoothDelays does.
    // The same results as smoothDelays on each line in turn.
    static constexpr int maxGroupLines = 8;
    static void smoothDelayGroup (DelayLineSlew* const* lines, const SampleType* const* delaysInSamples, int count,
                                  int channel, int n, int* const* whole, SampleType* const* fraction) noexcept;

    // True when this channel's glide starts from the same bits as `other`'s, so that
    // the same requested delays give both the same whole and fractional delays.
    bool glidesLike (const DelayLineSlew& other, int channel) const noexcept;

    // Takes over `other`'s glide state for this channel (after both glided alike).
    void followGlide (const DelayLineSlew& other, int channel) noexcept;

    // Low-pass per channel over the delay; the owner sets its cutoff (keep it below a
    // quarter of the sample rate so the smoothed delay never overshoots the target).
    DelaySmoother smoother;
};
} // namespace rilk
