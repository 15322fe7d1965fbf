#include "dsp/DelayLineSlew.h"

#include "dsp/FloatBits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
 #include <emmintrin.h>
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
    while (count > 0)
    {
        switch (count)
        {
            case 1: recurse<1> (coefficients, states, targets, smoothed, n); return;
            case 2: recurse<2> (coefficients, states, targets, smoothed, n); return;
            case 3: recurse<3> (coefficients, states, targets, smoothed, n); return;
            case 5: recurse<5> (coefficients, states, targets, smoothed, n); return;
            case 6: recurse<6> (coefficients, states, targets, smoothed, n); return;
            default: recurse<4> (coefficients, states, targets, smoothed, n); break;
        }
        coefficients += 4, states += 4, targets += 4, smoothed += 4;
        count -= 4;
    }
}

// The whole and fractional delays from targets and smoothed delays: the target's
// split unless the smoothed delay moved away from it by 1e-12 or more.
template <typename SampleType>
inline void split (SampleType target, SampleType glide, int& whole, SampleType& fraction) noexcept
{
    const auto targetWhole = floorToInt (target);
    const auto targetFraction = target - static_cast<SampleType> (targetWhole);
    const SampleType current = static_cast<SampleType> (targetWhole) + targetFraction;
    const auto moved = std::abs (static_cast<double> (current - glide)) >= 1.0e-12;
    whole = moved ? floorToInt (glide) : targetWhole;
    fraction = moved ? glide - static_cast<SampleType> (whole) : targetFraction;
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
            const auto w = _mm_or_si128 (_mm_and_si128 (movedInt, glideWhole), _mm_andnot_si128 (movedInt, targetWhole));
            const auto f = _mm_or_ps (_mm_and_ps (moved, glideFraction), _mm_andnot_ps (moved, targetFraction));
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
