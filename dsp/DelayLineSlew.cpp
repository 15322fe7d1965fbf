#include "dsp/DelayLineSlew.h"

#include "dsp/CompileTimeCount.h"
#include "dsp/FloatBits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
 #include "dsp/SseSelect.h"
#endif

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
    int whole;
    SampleType fraction;
    smoothDelay (channel, delayInSamples, whole, fraction);

    const auto result = this->readLinear (channel);
    if (updateReadPointer)
        this->advanceReadPosition (channel);
    return result;
}

template <typename SampleType, typename InterpolationType>
void DelayLineSlew<SampleType, InterpolationType>::smoothDelay (int channel, SampleType delayInSamples, int& whole,
                                                                SampleType& fraction) noexcept
{
    smoothDelays (channel, &delayInSamples, 1, &whole, &fraction);
}

namespace
{
// static_cast<int> (std::floor (x)) as the processor converts it, in a form that
// vectorises: truncate, then step down where truncation went up. Beyond the int
// range (or a NaN) the truncation gives INT_MIN, and so does the floor.
template <typename SampleType>
inline int floorToInt (SampleType x) noexcept
{
    const auto i = static_cast<int> (x);
    return static_cast<SampleType> (i) > x && i != std::numeric_limits<int>::min() ? i - 1 : i;
}

// A delay's whole part (its floor) and fraction, as the line reads it.
template <typename SampleType>
inline void wholeAndFraction (SampleType delay, int& whole, SampleType& fraction) noexcept
{
    whole = floorToInt (delay);
    fraction = delay - static_cast<SampleType> (whole);
}

// The read follows the smoothed delay once that has moved away from the current split
// by 1e-12 or more.
template <typename SampleType>
inline void followSmoothed (SampleType smoothed, int& whole, SampleType& fraction) noexcept
{
    const SampleType current = static_cast<SampleType> (whole) + fraction;
    if (std::abs (static_cast<double> (current - smoothed)) >= 1.0e-12)
        wholeAndFraction (smoothed, whole, fraction);
}

constexpr int groupPiece = 64;

// The smoothers' recursions of `Count` lines over one piece, interleaved sample by
// sample so that the lines' dependency chains overlap.
template <int Count, typename SampleType>
void recurse (const double* coefficients, double* states, const SampleType (*targets)[groupPiece],
              SampleType (*smoothed)[groupPiece], int n) noexcept
{
    double g[Count], s[Count];
    for (int i = 0; i < Count; ++i)
    {
        g[i] = coefficients[i];
        s[i] = states[i];
    }
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < Count; ++i)
            smoothed[i][k] = static_cast<SampleType> (DelaySmoother::step (g[i], s[i], static_cast<double> (targets[i][k])));
    for (int i = 0; i < Count; ++i)
        states[i] = s[i];
}

template <typename SampleType>
void recurseAny (int count, const double* coefficients, double* states, const SampleType (*targets)[groupPiece],
                 SampleType (*smoothed)[groupPiece], int n) noexcept
{
    // Up to six lines in one pass; more go four at a time.
    while (count > 0)
    {
        const int lines = count > 6 ? 4 : count;
        withCompileTimeCount<1, 6> (lines, [&] (auto c) { recurse<c> (coefficients, states, targets, smoothed, n); });
        coefficients += lines, states += lines, targets += lines, smoothed += lines;
        count -= lines;
    }
}

// The whole and fractional delays from targets and smoothed delays, for a sample
// whose request was taken.
template <typename SampleType>
inline void split (SampleType target, SampleType glide, int& whole, SampleType& fraction) noexcept
{
    wholeAndFraction (target, whole, fraction);
    followSmoothed (glide, whole, fraction);
}

template <typename SampleType>
void splitAll (const SampleType* targets, const SampleType* glides, int* whole, SampleType* fraction, int n) noexcept
{
    int k = 0;
#if defined(__SSE2__)
    if constexpr (std::is_same_v<SampleType, float>)
    {
        // Four at a time, each lane with split()'s operations: truncate and step down
        // for the floor, the distance compared in double.
        const auto outOfRange = _mm_set1_epi32 (std::numeric_limits<int>::min());
        const auto floorInt = [outOfRange] (__m128 x)
        {
            const auto truncated = _mm_cvttps_epi32 (x);
            const auto above = _mm_castps_si128 (_mm_cmpgt_ps (_mm_cvtepi32_ps (truncated), x));
            return _mm_add_epi32 (truncated, _mm_andnot_si128 (_mm_cmpeq_epi32 (truncated, outOfRange), above));
        };
        const auto absMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
        const auto limit = _mm_set1_pd (1.0e-12);
        for (; k + 4 <= n; k += 4)
        {
            const auto target = _mm_loadu_ps (targets + k);
            const auto glide = _mm_loadu_ps (glides + k);
            const auto targetWhole = floorInt (target);
            const auto targetWholeValue = _mm_cvtepi32_ps (targetWhole);
            const auto targetFraction = _mm_sub_ps (target, targetWholeValue);
            const auto current = _mm_add_ps (targetWholeValue, targetFraction);
            const auto distance = _mm_sub_ps (current, glide);
            const auto low = _mm_cmpge_pd (_mm_and_pd (_mm_cvtps_pd (distance), absMask), limit);
            const auto high = _mm_cmpge_pd (_mm_and_pd (_mm_cvtps_pd (_mm_movehl_ps (distance, distance)), absMask), limit);
            const auto moved = _mm_shuffle_ps (_mm_castpd_ps (low), _mm_castpd_ps (high), _MM_SHUFFLE (2, 0, 2, 0));
            const auto movedInt = _mm_castps_si128 (moved);
            const auto glideWhole = floorInt (glide);
            const auto glideFraction = _mm_sub_ps (glide, _mm_cvtepi32_ps (glideWhole));
            const auto w = select (movedInt, glideWhole, targetWhole);
            const auto f = select (moved, glideFraction, targetFraction);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (whole + k), w);
            _mm_storeu_ps (fraction + k, f);
        }
    }
#endif
    for (; k < n; ++k)
        split (targets[k], glides[k], whole[k], fraction[k]);
}
} // namespace

template <typename SampleType, typename InterpolationType>
void DelayLineSlew<SampleType, InterpolationType>::smoothDelays (int channel, const SampleType* delaysInSamples, int n,
                                                                 int* whole, SampleType* fraction) noexcept
{
    // The glide in locals over the run: a taken request (not negative) becomes the
    // target and its split, then the smoother steps towards the target.
    const auto longest = static_cast<SampleType> (this->totalSize - 1);
    const auto coefficient = smoother.getCoefficient();
    auto state = smoother.getState (channel);
    auto target = this->delay;
    auto w = this->delayInteger;
    auto f = this->delayFraction;
    for (int k = 0; k < n; ++k)
    {
        if (delaysInSamples[k] >= 0)
        {
            target = std::min (delaysInSamples[k], longest);
            wholeAndFraction (target, w, f);
        }
        followSmoothed (static_cast<SampleType> (DelaySmoother::step (coefficient, state, static_cast<double> (target))), w, f);
        whole[k] = w;
        fraction[k] = f;
    }

    this->delay = target;
    this->delayInteger = w;
    this->delayFraction = f;
    smoother.setState (channel, state);
}

template <typename SampleType, typename InterpolationType>
void DelayLineSlew<SampleType, InterpolationType>::smoothDelayGroup (DelayLineSlew* const* lines,
                                                                     const SampleType* const* delaysInSamples, int count,
                                                                     int channel, int n, int* const* whole,
                                                                     SampleType* const* fraction) noexcept
{
    jassert (count <= maxGroupLines);
    count = std::min (count, maxGroupLines);

    // The glides carry on in the lines, so a long run goes piece by piece.
    for (int start = 0; start < n; start += groupPiece)
    {
        const auto length = std::min (groupPiece, n - start);

        // A line goes with the group when every requested delay is taken (not
        // negative, not a NaN): then every sample splits its target anew, and the
        // split needs only the target and the smoothed delay of that sample. Lines
        // whose smoother starts outside [0, 2^30] glide on their own, as a guard.
        SampleType targets[maxGroupLines][groupPiece], smoothed[maxGroupLines][groupPiece];
        double coefficients[maxGroupLines], states[maxGroupLines];
        int member[maxGroupLines];
        int members = 0;
        for (int i = 0; i < count; ++i)
        {
            auto& line = *lines[i];
            const auto* delays = delaysInSamples[i] + start;
            const auto longest = static_cast<SampleType> (line.totalSize - 1);
            auto* t = targets[members];
            auto refused = 0;
            for (int k = 0; k < length; ++k)
            {
                refused |= delays[k] >= 0 ? 0 : 1;
                t[k] = std::min (delays[k], longest);
            }
            const auto state = line.smoother.getState (channel);
            if (refused == 0 && state >= 0.0 && state <= 1073741824.0)
            {
                coefficients[members] = line.smoother.getCoefficient();
                states[members] = state;
                member[members++] = i;
            }
            else
                line.smoothDelays (channel, delays, length, whole[i] + start, fraction[i] + start);
        }

        recurseAny (members, coefficients, states, targets, smoothed, length);

        for (int m = 0; m < members; ++m)
        {
            auto& line = *lines[member[m]];
            auto* w = whole[member[m]] + start;
            auto* f = fraction[member[m]] + start;
            splitAll (targets[m], smoothed[m], w, f, length);
            line.delay = targets[m][length - 1];
            line.delayInteger = w[length - 1];
            line.delayFraction = f[length - 1];
            line.smoother.setState (channel, states[m]);
        }
    }
}

template <typename SampleType, typename InterpolationType>
bool DelayLineSlew<SampleType, InterpolationType>::glidesLike (const DelayLineSlew& other, int channel) const noexcept
{
    return sameBits (this->delay, other.delay) && this->delayInteger == other.delayInteger
        && sameBits (this->delayFraction, other.delayFraction) && this->totalSize == other.totalSize
        && sameBits (smoother.getCoefficient(), other.smoother.getCoefficient())
        && sameBits (smoother.getState (channel), other.smoother.getState (channel));
}

template <typename SampleType, typename InterpolationType>
void DelayLineSlew<SampleType, InterpolationType>::followGlide (const DelayLineSlew& other, int channel) noexcept
{
    this->delay = other.delay;
    this->delayInteger = other.delayInteger;
    this->delayFraction = other.delayFraction;
    smoother.setState (channel, other.smoother.getState (channel));
}

template class DelayLineSlew<float, DelayLineInterpolationTypes::Linear>;
} // namespace rilk
