/*
 * Runs one to eight second-order sections in series over one or two channels, with each vector
 * lane holding one section on one channel. runSeries loads the coefficients and running state. At
 * each step it shifts every section's previous output two lanes up so that it feeds the next
 * section, puts the new input pair in lanes 0 and 1, steps all lanes at once and writes out the
 * last section's lanes. The state goes back to the lane arrays at the end, and series() picks one
 * or two vectors from the section count.
 */
#include "engine/filters/IirKernelsAvx2.h"

#include <immintrin.h>

#include <algorithm>

namespace brumo::iirkernels
{
namespace
{
// y = x b0 + s1; s1 = x b1 - y a1 + s2; s2 = x b2 - y a2: the framework's order.
struct Coefficients
{
    __m256 b0, b1, b2, a1, a2;
};

// y is built from the old s1 before s1 and s2 are rebuilt from x and y, so each state update sees
// this sample's output.
inline __m256 step (__m256 x, const Coefficients& c, __m256& s1, __m256& s2) noexcept
{
    const __m256 y = _mm256_add_ps (_mm256_mul_ps (x, c.b0), s1);
    s1 = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (x, c.b1), _mm256_mul_ps (y, c.a1)), s2);
    s2 = _mm256_sub_ps (_mm256_mul_ps (x, c.b2), _mm256_mul_ps (y, c.a2));
    return y;
}

// As step(), but lanes outside `active` keep their state.
inline __m256 maskedStep (__m256 x, const Coefficients& c, __m256& s1, __m256& s2, __m256 active) noexcept
{
    // All lanes are stepped on copies, then blendv keeps the new state only in lanes whose mask is
    // set; the comparisons give all-ones or all-zeros lanes.
    __m256 n1 = s1, n2 = s2;
    const __m256 y = step (x, c, n1, n2);
    s1 = _mm256_blendv_ps (s1, n1, active);
    s2 = _mm256_blendv_ps (s2, n2, active);
    return y;
}

Coefficients load (const Lanes& lanes, int v) noexcept
{
    return { _mm256_load_ps (lanes.b0 + 8 * v), _mm256_load_ps (lanes.b1 + 8 * v), _mm256_load_ps (lanes.b2 + 8 * v),
             _mm256_load_ps (lanes.a1 + 8 * v), _mm256_load_ps (lanes.a2 + 8 * v) };
}

// Lanes 0 and 1 of the result come from `carry` lanes 6 and 7, lanes 2 ... 7 from
// `y` lanes 0 ... 5: each section takes what the one before it put out.
inline __m256 shiftIn (__m256 y, __m256 carry, __m256i rotate) noexcept
{
    // The rotate vector moves lane i to lane i + 2 (wrapping), so blend mask 0x03 takes lanes 0
    // and 1 from the rotated carry, which are its old lanes 6 and 7.
    return _mm256_blend_ps (_mm256_permutevar8x32_ps (y, rotate), _mm256_permutevar8x32_ps (carry, rotate), 0x03);
}

template <int V>
void runSeries (int sections, const Lanes& lanes, const float* sectionOfLane, float* left, float* right, int numSamples) noexcept
{
    Coefficients c[V];
    __m256 s1[V], s2[V], section[V], y[V];
    for (int v = 0; v < V; ++v)
    {
        c[v] = load (lanes, v);
        s1[v] = _mm256_load_ps (lanes.s1 + 8 * v);
        s2[v] = _mm256_load_ps (lanes.s2 + 8 * v);
        section[v] = _mm256_load_ps (sectionOfLane + 8 * v);
        y[v] = _mm256_setzero_ps();
    }

    const __m256i rotate = _mm256_setr_epi32 (6, 7, 0, 1, 2, 3, 4, 5);
    // With 5 sections, lastLane is 8: vector 1, lane 0.
    const int lastLane = 2 * (sections - 1);
    const int outVector = lastLane / 8, outLane = lastLane % 8;
    const bool stereo = right != nullptr;
    // Section k finishes the last sample at step numSamples - 1 + k, so sections - 1 extra steps
    // drain the pipeline; 3 sections over 4 samples run steps 0 ... 5.
    const int last = numSamples + sections - 1;

    for (int t = 0; t < last; ++t)
    {
        // Held at the last sample while draining so the read stays in the block; section 0 is
        // masked off on those steps.
        const int inIndex = std::min (t, numSamples - 1);
        // Mono feeds zero to the right-channel lanes, whose outputs are never stored.
        const __m128 pair = _mm_unpacklo_ps (_mm_set_ss (left[inIndex]), _mm_set_ss (stereo ? right[inIndex] : 0.0f));
        __m256 in[V];
        in[0] = _mm256_blend_ps (_mm256_permutevar8x32_ps (y[0], rotate), _mm256_castps128_ps256 (pair), 0x03);
        for (int v = 1; v < V; ++v)
            in[v] = shiftIn (y[v], y[v - 1], rotate);

        // Only ramp-up and drain steps need masks; between them every section has a sample.
        if (t < sections - 1 || t >= numSamples)
        {
            // Section k is busy while 0 <= t - k < numSamples.
            const __m256 now = _mm256_set1_ps (static_cast<float> (t));
            const __m256 firstPast = _mm256_set1_ps (static_cast<float> (t - numSamples));
            for (int v = 0; v < V; ++v)
            {
                // With 3 sections and 4 samples at t = 4, firstPast is 0, so sections 1 and 2 step
                // while the finished section 0 keeps its state.
                const __m256 active = _mm256_and_ps (_mm256_cmp_ps (section[v], now, _CMP_LE_OQ),
                                                     _mm256_cmp_ps (section[v], firstPast, _CMP_GT_OQ));
                y[v] = maskedStep (in[v], c[v], s1[v], s2[v], active);
            }
        }
        else
        {
            for (int v = 0; v < V; ++v)
                y[v] = step (in[v], c[v], s1[v], s2[v]);
        }

        const int outIndex = t - (sections - 1);
        // Writes lag reads by sections - 1 samples, and each step reads before it writes, so the
        // in-place output never overwrites a sample still to be read.
        if (outIndex >= 0)
        {
            const __m256 source = y[outVector];
            // outLane is even; lanes 4 ... 7 sit in the upper half, and lanes 2 and 6 are moved
            // down by movehl so element 0 is left and element 1 is right.
            __m128 half = outLane >= 4 ? _mm256_extractf128_ps (source, 1) : _mm256_castps256_ps128 (source);
            if (outLane % 4 != 0)
                half = _mm_movehl_ps (half, half);
            _mm_store_ss (left + outIndex, half);
            if (stereo)
                _mm_store_ss (right + outIndex, _mm_shuffle_ps (half, half, _MM_SHUFFLE (1, 1, 1, 1)));
        }
    }

    for (int v = 0; v < V; ++v)
    {
        _mm256_store_ps (lanes.s1 + 8 * v, s1[v]);
        _mm256_store_ps (lanes.s2 + 8 * v, s2[v]);
    }
}
} // namespace

bool available() noexcept
{
    // Checked once and cached in a function-local static.
    static const bool supported = __builtin_cpu_supports ("avx2");
    return supported;
}

void series (int sections, const Lanes& lanes, const float* section, float* left, float* right, int numSamples) noexcept
{
    // Four sections on two channels fill one eight-lane vector; five to eight need two.
    if (sections <= 4)
        runSeries<1> (sections, lanes, section, left, right, numSamples);
    else
        runSeries<2> (sections, lanes, section, left, right, numSamples);
}

} // namespace brumo::iirkernels
