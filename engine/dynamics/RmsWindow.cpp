#include "engine/dynamics/RmsWindow.h"

#include "dsp/FloatBits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace brumo
{
namespace
{
// A normal float s in binade E (biased exponent) is S units of 2^(E - 150), with
// S in [2^23, 2^24).
constexpr std::int32_t binadeStart = 1 << 23;
constexpr std::int32_t binadeEnd = 1 << 24;

// Marks a block whose contribution cannot be added as one integer (it holds a tie,
// a non-finite or huge square); large enough that no sum ever fits.
constexpr std::int32_t unusableIncrement = 1 << 25;

constexpr std::uint32_t highestFiniteExponent = 254;

// Squares of tiny values, and so every partial sum, depend on the denormal mode
// (flush-to-zero, denormals-are-zero); it is part of every cached value's key, with
// the rounding mode (the integer sums hold for rounding to nearest only).
std::uint32_t floatingPointMode() noexcept
{
    const auto csr = _mm_getcsr();
    return ((csr >> 15) & 1u) | ((csr >> 5) & 2u) | ((csr >> 11) & 0xcu);
}

bool roundsToNearest (std::uint32_t mode) noexcept
{
    return (mode & 0xcu) == 0;
}

// Cache keys: the biased binade of the sum, or 0x100 for a sum of +0 (whose blocks
// have an increment of 0 when every square is +0), and the denormal mode.
constexpr std::uint32_t zeroSumFlag = 0x100;

std::uint32_t keyFor (std::uint32_t binadeOrZeroSum, std::uint32_t mode) noexcept
{
    return binadeOrZeroSum | (mode << 9);
}

using rilk::bitsOf;

float floatOf (std::uint32_t bits) noexcept
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

int isNonZero (float value) noexcept
{
    return (bitsOf (value) & 0x7fffffffu) != 0 ? 1 : 0;
}

// The squares of up to 16 slots summed in double precision (each square is exact
// there; the order of the additions does not matter to the bounds they feed).
double exactSquaresOf (const float* slots, int length) noexcept
{
    __m128d sums[2] = { _mm_setzero_pd(), _mm_setzero_pd() };
    int i = 0;
    for (; i + 4 <= length; i += 4)
    {
        const __m128 values = _mm_loadu_ps (slots + i);
        const __m128d low = _mm_cvtps_pd (values);
        const __m128d high = _mm_cvtps_pd (_mm_movehl_ps (values, values));
        sums[0] = _mm_add_pd (sums[0], _mm_mul_pd (low, low));
        sums[1] = _mm_add_pd (sums[1], _mm_mul_pd (high, high));
    }
    const __m128d both = _mm_add_pd (sums[0], sums[1]);
    double total = _mm_cvtsd_f64 (_mm_add_sd (both, _mm_unpackhi_pd (both, both)));
    for (; i < length; ++i)
        total += static_cast<double> (slots[i]) * static_cast<double> (slots[i]);
    return total;
}

double sumOfSixtyFour (const double* values) noexcept
{
    __m128d sums[4] = { _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd() };
    for (int i = 0; i < 64; i += 8)
        for (int k = 0; k < 4; ++k)
            sums[k] = _mm_add_pd (sums[k], _mm_loadu_pd (values + i + 2 * k));
    const __m128d all = _mm_add_pd (_mm_add_pd (sums[0], sums[1]), _mm_add_pd (sums[2], sums[3]));
    return _mm_cvtsd_f64 (_mm_add_sd (all, _mm_unpackhi_pd (all, all)));
}

// The float nearest to a positive normal-range double on either side.
float floatAtMost (double value) noexcept
{
    const float nearest = static_cast<float> (value);
    return static_cast<double> (nearest) > value ? floatOf (bitsOf (nearest) - 1) : nearest;
}

float floatAtLeast (double value) noexcept
{
    const float nearest = static_cast<float> (value);
    return static_cast<double> (nearest) < value ? floatOf (bitsOf (nearest) + 1) : nearest;
}

// Whether a slot's square can be anything but +0 when rounding to nearest: a
// magnitude below 2^-75 squares to below 2^-150, half the smallest denormal, which
// rounds to +0 (so a ring of such slots sums to exactly +0, as one of zeros does).
int hasNonZeroSquare (float value) noexcept
{
    constexpr std::uint32_t smallestWithNonZeroSquare = (127u - 75u) << 23;
    return (bitsOf (value) & 0x7fffffffu) >= smallestWithNonZeroSquare ? 1 : 0;
}

// Rounded squares of four slots in units of the binade's last place (the two
// power-of-two scales are exact: both have the sign of their sum, so a result can
// only underflow where the square is far below half a unit). Lanes whose scaled
// square is not below 2^24 (or not a number) or lies exactly halfway between two
// integers come out in `bad`, since their rounding depends on more than the binade.
__m128i unitsOfSquares (__m128 values, __m128 scale1, __m128 scale2, __m128i& bad) noexcept
{
    const __m128 scaled = _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (values, values), scale1), scale2);
    const __m128 inRange = _mm_cmplt_ps (scaled, _mm_set1_ps (static_cast<float> (binadeEnd)));
    const __m128i rounded = _mm_cvtps_epi32 (scaled);
    const __m128 error = _mm_sub_ps (scaled, _mm_cvtepi32_ps (rounded));
    const __m128 magnitude = _mm_and_ps (error, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
    const __m128 tie = _mm_cmpeq_ps (magnitude, _mm_set1_ps (0.5f));
    bad = _mm_or_si128 (bad, _mm_castps_si128 (_mm_or_ps (tie, _mm_andnot_ps (inRange, _mm_castsi128_ps (_mm_set1_epi32 (-1))))));
    return rounded;
}

std::int32_t horizontalSum (__m128i v) noexcept
{
    v = _mm_add_epi32 (v, _mm_shuffle_epi32 (v, _MM_SHUFFLE (1, 0, 3, 2)));
    v = _mm_add_epi32 (v, _mm_shuffle_epi32 (v, _MM_SHUFFLE (2, 3, 0, 1)));
    return _mm_cvtsi128_si32 (v);
}

bool allEqual (const std::uint32_t* keys, std::uint32_t key) noexcept
{
    const __m128i wanted = _mm_set1_epi32 (static_cast<int> (key));
    const auto* vectors = reinterpret_cast<const __m128i*> (keys);
    const __m128i same = _mm_and_si128 (_mm_cmpeq_epi32 (_mm_loadu_si128 (vectors), wanted),
                                        _mm_cmpeq_epi32 (_mm_loadu_si128 (vectors + 1), wanted));
    return _mm_movemask_epi8 (same) == 0xffff;
}

// Each increment is at most 2^25 (an unusable one is 2^25), so eight fit in 28
// bits; a total that cannot fit in a binade is marked unusable again.
std::int32_t sumOfEight (const std::int32_t* increments) noexcept
{
    const auto* vectors = reinterpret_cast<const __m128i*> (increments);
    const auto total = horizontalSum (_mm_add_epi32 (_mm_loadu_si128 (vectors), _mm_loadu_si128 (vectors + 1)));
    return std::min (total, unusableIncrement);
}
} // namespace

RmsWindow::RmsWindow() : window (1, 13230)
{
    window.clear();
    resizeCaches();
    forgetHistory();
}

void RmsWindow::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    // At least one slot, so the ring stays usable at absurdly low rates.
    windowLength = std::max (1, static_cast<int> (sampleRate * 0.3));
    window.setSize (1, windowLength, false, false, true);
    window.clear();
    resizeCaches();
    forgetHistory();

    // The ring was cleared, so any slot is as good as another once it shrank.
    if (writePosition >= windowLength)
        writePosition = 0;
}

void RmsWindow::resizeCaches()
{
    numBlocks = (windowLength + blockLength - 1) / blockLength;
    const int numCheckpoints = (numBlocks + blocksPerCheckpoint - 1) / blocksPerCheckpoint;
    const int numGroups = (numCheckpoints + stridesPerGroup - 1) / stridesPerGroup;

    // Padded to whole groups, so eight blocks or strides can always be read at once.
    const auto paddedStrides = static_cast<size_t> (numGroups * stridesPerGroup);
    const auto paddedBlocks = paddedStrides * blocksPerCheckpoint;
    checkpoints.resize (static_cast<size_t> (numCheckpoints) + 1);
    cachedKey.resize (paddedBlocks);
    blockIncrement.resize (paddedBlocks);
    previousKey.resize (paddedBlocks);
    previousIncrement.resize (paddedBlocks);
    strideKey.resize (paddedStrides);
    strideIncrement.resize (paddedStrides);
    groupKey.resize (static_cast<size_t> (numGroups));
    blockSquares.resize (paddedBlocks);
    groupSquares.resize (static_cast<size_t> (numGroups));
    groupIncrement.resize (static_cast<size_t> (numGroups));
}

void RmsWindow::forgetHistory() noexcept
{
    // The ring holds zeros only: every partial sum is +0 and nothing is cached.
    std::fill (checkpoints.begin(), checkpoints.end(), 0.0f);
    std::fill (cachedKey.begin(), cachedKey.end(), 0u);
    std::fill (blockIncrement.begin(), blockIncrement.end(), unusableIncrement);
    std::fill (previousKey.begin(), previousKey.end(), 0u);
    std::fill (previousIncrement.begin(), previousIncrement.end(), unusableIncrement);
    std::fill (strideKey.begin(), strideKey.end(), 0u);
    std::fill (strideIncrement.begin(), strideIncrement.end(), unusableIncrement);
    std::fill (groupKey.begin(), groupKey.end(), 0u);
    std::fill (groupIncrement.begin(), groupIncrement.end(), unusableIncrement);
    std::fill (blockSquares.begin(), blockSquares.end(), 0.0);
    std::fill (groupSquares.begin(), groupSquares.end(), 0.0);
    nonZeroSlots = 0;
    nonZeroSquares = 0;
    checkpointsAreZero = true;
    firstChangedCheckpoint = static_cast<int> (checkpoints.size()) - 1;
}

void RmsWindow::forgetBlock (int block) noexcept
{
    cachedKey[static_cast<size_t> (block)] = 0;
    previousKey[static_cast<size_t> (block)] = 0;
    forgetTotals (block);
}

void RmsWindow::forgetTotals (int block) noexcept
{
    strideKey[static_cast<size_t> (block / blocksPerCheckpoint)] = 0;
    groupKey[static_cast<size_t> (block / (blocksPerCheckpoint * stridesPerGroup))] = 0;
}

bool RmsWindow::recall (int block, std::uint32_t key) noexcept
{
    const auto b = static_cast<size_t> (block);
    if (cachedKey[b] == key)
        return true;
    if (previousKey[b] != key)
        return false;

    std::swap (cachedKey[b], previousKey[b]);
    std::swap (blockIncrement[b], previousIncrement[b]);
    forgetTotals (block);
    return true;
}

bool RmsWindow::recallAll (int firstBlock, std::uint32_t key) noexcept
{
    bool all = true;
    for (int b = firstBlock; b < firstBlock + blocksPerCheckpoint; ++b)
        all = recall (b, key) && all;
    return all;
}

int RmsWindow::blockEnd (int block) const noexcept
{
    return std::min (windowLength, (block + 1) * blockLength);
}

float RmsWindow::pushAndMeasure (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    // An owner's clear() of the ring leaves this mark; the caches are stale then.
    if (window.hasBeenCleared())
        forgetHistory();

    if (block.getNumChannels() > 0)
        push (block.getChannelPointer (0), static_cast<int> (block.getNumSamples()));

    return std::sqrt (sumOfSquares() / static_cast<float> (windowLength));
}

bool RmsWindow::pushAndExceeds (const juce::dsp::AudioBlock<const float>& block, float limit) noexcept
{
    if (window.hasBeenCleared())
        forgetHistory();

    if (block.getNumChannels() > 0)
        push (block.getChannelPointer (0), static_cast<int> (block.getNumSamples()));

    // The double sums are kept only for windows asked this way (not for meters).
    if (! tracksExactSquares)
    {
        tracksExactSquares = true;
        updateExactSquares (0, numBlocks - 1);
    }

    const int settled = compareWithinBounds (limit);
    if (settled != 0)
        return settled > 0;

    return std::sqrt (sumOfSquares() / static_cast<float> (windowLength)) > limit;
}

void RmsWindow::updateExactSquares (int firstBlock, int lastBlock) noexcept
{
    const float* ring = window.getReadPointer (0);
    for (int b = firstBlock; b <= lastBlock; ++b)
        blockSquares[static_cast<size_t> (b)] = exactSquaresOf (ring + b * blockLength, blockEnd (b) - b * blockLength);

    constexpr int blocksPerGroup = blocksPerCheckpoint * stridesPerGroup;
    for (int g = firstBlock / blocksPerGroup; g <= lastBlock / blocksPerGroup; ++g)
        groupSquares[static_cast<size_t> (g)] = sumOfSixtyFour (blockSquares.data() + g * blocksPerGroup);
}

int RmsWindow::compareWithinBounds (float limit) const noexcept
{
    // The single-precision fold of n squares (each rounded, then n additions, in any
    // rounding mode) lies within (1 + 2u)^n - 1 < 4 n u of the exact sum S while n u
    // stays below 0.01 (u = 2^-24), plus at most 2^-123 per slot for denormal results,
    // flushed results and inputs taken as zero; every partial sum is at most the final
    // one, so nothing overflows below 2^127. S itself is known here to within far less
    // than 2^-30 (exact squares, a few hundred double additions). Division and square
    // root round correctly, so they keep the order of the bounds.
    const double n = static_cast<double> (windowLength);
    if (n * 0x1p-24 > 0.01)
        return 0;

    double exactSquares = 0.0;
    for (const double squares : groupSquares)
        exactSquares += squares;
    if (! (exactSquares < 0x1p126))
        return 0;  // non-finite, or too close to overflow

    const double relative = 4.0 * n * 0x1p-24 + 0x1p-30;
    const double absolute = n * 0x1p-122;
    const double low = exactSquares * (1.0 - relative) - absolute;
    const double high = exactSquares * (1.0 + relative) + absolute;

    // Bounds as floats rounded outwards (normal floats only, so no denormal mode
    // touches the conversions).
    constexpr double smallest = 0x1p-100;
    const float lowSum = low <= smallest ? 0.0f : floatAtMost (low);
    const float highSum = floatAtLeast (std::max (high, smallest));
    const float length = static_cast<float> (windowLength);

    if (std::sqrt (lowSum / length) > limit)
        return 1;
    if (! (std::sqrt (highSum / length) > limit))
        return -1;
    return 0;
}

void RmsWindow::push (const float* input, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    float* ring = window.getWritePointer (0);

    for (int done = 0; done < numSamples;)
    {
        const int start = writePosition;
        const int run = std::min (numSamples - done, windowLength - start);

        for (int i = 0; i < run; ++i)
        {
            const int slot = start + i;
            const float value = input[done + i];
            nonZeroSlots += isNonZero (value) - isNonZero (ring[slot]);
            nonZeroSquares += hasNonZeroSquare (value) - hasNonZeroSquare (ring[slot]);
            ring[slot] = value;
        }

        const int firstBlock = start / blockLength;
        const int lastBlock = (start + run - 1) / blockLength;
        for (int b = firstBlock; b <= lastBlock; ++b)
            forgetBlock (b);
        if (tracksExactSquares)
            updateExactSquares (firstBlock, lastBlock);

        firstChangedCheckpoint = std::min (firstChangedCheckpoint, start / checkpointSpacing);
        done += run;
        writePosition = start + run == windowLength ? 0 : start + run;
    }
}

float RmsWindow::addBlockSlotBySlot (float sum, const float* ring, int block) const noexcept
{
    const int end = blockEnd (block);
    for (int i = block * blockLength; i < end; ++i)
        sum += ring[i] * ring[i];
    return sum;
}

void RmsWindow::cacheBlock (const float* ring, int block, std::uint32_t key) noexcept
{
    const std::uint32_t biasedExponent = key & 0xffu;
    const int begin = block * blockLength;
    const int length = blockEnd (block) - begin;

    // Zeros stand in for the slots past the end of the ring: they add nothing.
    alignas (16) float values[blockLength] = {};
    const float* source = ring + begin;
    if (length < blockLength)
    {
        std::copy (source, source + length, values);
        source = values;
    }

    bool usable = true;
    std::int32_t total = 0;

    if ((key & zeroSumFlag) != 0)
    {
        // For a sum of +0: usable when every square is +0.
        for (int i = 0; i < blockLength; i += 4)
        {
            const __m128 value = _mm_loadu_ps (source + i);
            const __m128 square = _mm_mul_ps (value, value);
            usable = usable && _mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_castps_si128 (square), _mm_setzero_si128())) == 0xffff;
        }
    }
    else
    {
        // 2^(150 - E) in two halves of the same sign, each a normal float.
        const int power = 150 - static_cast<int> (biasedExponent);
        const int half = power / 2;
        const __m128 scale1 = _mm_set1_ps (floatOf (static_cast<std::uint32_t> (half + 127) << 23));
        const __m128 scale2 = _mm_set1_ps (floatOf (static_cast<std::uint32_t> (power - half + 127) << 23));
        __m128i bad = _mm_setzero_si128();
        __m128i units = _mm_setzero_si128();
        for (int i = 0; i < blockLength; i += 4)
            units = _mm_add_epi32 (units, unitsOfSquares (_mm_loadu_ps (source + i), scale1, scale2, bad));

        total = horizontalSum (units);
        usable = _mm_movemask_epi8 (bad) == 0 && total < binadeEnd;
    }

    // The sum's binade at a block moves back and forth by one as the ring changes
    // before it, so the last key's increment is kept as well.
    const auto b = static_cast<size_t> (block);
    previousKey[b] = cachedKey[b];
    previousIncrement[b] = blockIncrement[b];
    forgetTotals (block);
    blockIncrement[b] = usable ? total : unusableIncrement;
    cachedKey[b] = key;
}

float RmsWindow::sumOfSquares() noexcept
{
    const int numCheckpoints = static_cast<int> (checkpoints.size()) - 1;

    // Squares too small for a denormal round to +0 except when rounding upwards.
    const std::uint32_t mode = floatingPointMode();
    if (nonZeroSlots == 0 || (nonZeroSquares == 0 && roundsToNearest (mode)))
    {
        if (! checkpointsAreZero)
            std::fill (checkpoints.begin(), checkpoints.end(), 0.0f);
        checkpointsAreZero = true;
        checkpointMode = mode;
        firstChangedCheckpoint = numCheckpoints;
        return 0.0f;
    }

    checkpointsAreZero = false;
    const float* ring = window.getReadPointer (0);
    const bool cachedSumsHold = roundsToNearest (mode);
    if (mode != checkpointMode)
    {
        // Partial sums taken in another mode may differ in their denormal squares.
        checkpointMode = mode;
        firstChangedCheckpoint = 0;
    }

    float sum = checkpoints[static_cast<size_t> (firstChangedCheckpoint)];
    int block = firstChangedCheckpoint * blocksPerCheckpoint;

    while (block < numBlocks)
    {
        const bool atCheckpoint = block % blocksPerCheckpoint == 0;
        if (atCheckpoint)
            checkpoints[static_cast<size_t> (block / blocksPerCheckpoint)] = sum;

        const std::uint32_t bits = bitsOf (sum);
        const std::uint32_t exponent = bits >> 23;
        const bool normal = exponent != 0 && exponent <= highestFiniteExponent;

        if (cachedSumsHold && (normal || bits == 0))
        {
            // A +0 sum is kept as 0 units of a binade of its own, which nothing fits
            // in but an increment of 0.
            const std::uint32_t key = keyFor (normal ? exponent : zeroSumFlag, mode);
            const std::int32_t units = normal ? static_cast<std::int32_t> ((bits & 0x7fffffu) | 0x800000u) : binadeEnd - 1;
            const auto advance = [&] (std::int32_t increment) {
                return normal ? floatOf ((exponent << 23) | static_cast<std::uint32_t> (units + increment - binadeStart)) : 0.0f;
            };

            if (atCheckpoint)
            {
                // Whole groups and strides at once when all their blocks are cached for
                // this binade and their total keeps the sum inside it (the sum only
                // grows, so every partial sum does too).
                const int stride = block / blocksPerCheckpoint;

                if (stride % stridesPerGroup == 0 && block + blocksPerCheckpoint * stridesPerGroup <= numBlocks)
                {
                    const auto group = static_cast<size_t> (stride / stridesPerGroup);
                    if (groupKey[group] != key && allEqual (strideKey.data() + stride, key))
                    {
                        groupKey[group] = key;
                        groupIncrement[group] = sumOfEight (strideIncrement.data() + stride);
                    }

                    if (groupKey[group] == key && units + groupIncrement[group] < binadeEnd)
                    {
                        // The checkpoints inside the group, from its strides' totals.
                        std::int32_t reached = units;
                        for (int k = 0; k < stridesPerGroup; ++k)
                        {
                            checkpoints[static_cast<size_t> (stride + k)] = advance (reached - units);
                            reached += strideIncrement[static_cast<size_t> (stride + k)];
                        }
                        sum = advance (reached - units);
                        block += blocksPerCheckpoint * stridesPerGroup;
                        continue;
                    }
                }

                const auto strideIndex = static_cast<size_t> (stride);
                if (strideKey[strideIndex] != key && (allEqual (cachedKey.data() + block, key) || recallAll (block, key)))
                {
                    strideKey[strideIndex] = key;
                    strideIncrement[strideIndex] = sumOfEight (blockIncrement.data() + block);
                }

                if (strideKey[strideIndex] == key && units + strideIncrement[strideIndex] < binadeEnd)
                {
                    sum = advance (strideIncrement[strideIndex]);
                    block += blocksPerCheckpoint;
                    continue;
                }
            }

            if (! recall (block, key))
                cacheBlock (ring, block, key);

            const std::int32_t increment = blockIncrement[static_cast<size_t> (block)];
            if (units + increment < binadeEnd)
            {
                sum = advance (increment);
                ++block;
                continue;
            }
        }

        sum = addBlockSlotBySlot (sum, ring, block);
        ++block;
    }

    checkpoints[static_cast<size_t> (numCheckpoints)] = sum;
    firstChangedCheckpoint = numCheckpoints;
    return sum;
}
} // namespace brumo
