#include "tests/editor/reference/ImageResizerReference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
 #define BRUMO_RESIZER_SSE 1
 #include <emmintrin.h>
#else
 #define BRUMO_RESIZER_SSE 0
#endif

namespace brumo::test
{
namespace
{
constexpr double lobes = 3.0;

double lanczos (double x) noexcept
{
    x = std::abs (x);

    if (x < 1.0e-9)
        return 1.0;

    if (x >= lobes)
        return 0.0;

    constexpr double pi = 3.14159265358979323846;
    return lobes * std::sin (pi * x) * std::sin (pi * x / lobes) / (pi * pi * x * x);
}

// Edges are extended by mirroring about the edge sample (..., 2, 1, 0, 1, 2, ...):
// unlike repeating the edge sample this keeps fine patterns, such as a one-pixel
// checkerboard, regular up to the border, so they average out there too.
int reflect (int j, int size) noexcept
{
    if (size == 1)
        return 0;

    const int period = 2 * (size - 1);
    j %= period;

    if (j < 0)
        j += period;

    return j < size ? j : period - j;
}

// The filter taps of one axis: output sample i is the weighted sum of the source
// samples first[i] .. first[i] + count[i] - 1. Taps outside the source are folded
// back onto it, so every run stays contiguous and in range. Counts are padded with
// zero weights to a multiple of `countMultiple`.
struct AxisTaps
{
    std::vector<int> first, count, offset;
    std::vector<float> weights;
};

AxisTaps makeTaps (int sourceSize, int targetSize, int countMultiple)
{
    AxisTaps taps;
    taps.first.resize ((size_t) targetSize);
    taps.count.resize ((size_t) targetSize);
    taps.offset.resize ((size_t) targetSize);

    const double scale = (double) targetSize / (double) sourceSize;
    const double filterScale = std::min (scale, 1.0); // shrinking widens the kernel
    const double support = lobes / filterScale;

    std::vector<double> folded ((size_t) sourceSize, 0.0);

    for (int i = 0; i < targetSize; ++i)
    {
        const double centre = ((double) i + 0.5) / scale - 0.5;
        const int lo = (int) std::ceil (centre - support);
        const int hi = (int) std::floor (centre + support);
        double sum = 0.0;
        int first = sourceSize, last = -1;

        for (int j = lo; j <= hi; ++j)
        {
            const double w = lanczos (((double) j - centre) * filterScale);
            const int k = reflect (j, sourceSize);
            folded[(size_t) k] += w;
            first = std::min (first, k);
            last = std::max (last, k);
            sum += w;
        }

        // Zero-weight ends cost time and add nothing.
        int start = first, end = last;
        const double negligible = std::abs (sum) * 1.0e-7;

        while (start < end && std::abs (folded[(size_t) start]) <= negligible)
            ++start;

        while (end > start && std::abs (folded[(size_t) end]) <= negligible)
            --end;

        const int used = end - start + 1;
        const int padded = (used + countMultiple - 1) / countMultiple * countMultiple;

        taps.first[(size_t) i] = start;
        taps.count[(size_t) i] = padded;
        taps.offset[(size_t) i] = (int) taps.weights.size();

        for (int j = start; j <= end; ++j)
            taps.weights.push_back ((float) (folded[(size_t) j] / sum));

        std::fill (folded.begin() + first, folded.begin() + last + 1, 0.0);

        taps.weights.resize (taps.weights.size() + (size_t) (padded - used), 0.0f);
    }

    return taps;
}

// One row of the vertically filtered source, in float, all channels interleaved as
// in the image: row[k] = sum over taps of w * source[first + t][k].
void filterColumns (const juce::Image::BitmapData& source, const AxisTaps& taps, int i,
                    int rowValues, float* row) noexcept
{
    const int first = taps.first[(size_t) i];
    const int count = taps.count[(size_t) i];
    const float* w = taps.weights.data() + taps.offset[(size_t) i];
    int k = 0;

#if BRUMO_RESIZER_SSE
    const __m128i zero = _mm_setzero_si128();

    for (; k + 16 <= rowValues; k += 16)
    {
        __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;

        for (int t = 0; t < count; ++t)
        {
            const auto* p = source.getLinePointer (first + t) + k;
            const __m128 wt = _mm_set1_ps (w[t]);
            const __m128i bytes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
            const __m128i lo = _mm_unpacklo_epi8 (bytes, zero);
            const __m128i hi = _mm_unpackhi_epi8 (bytes, zero);
            a0 = _mm_add_ps (a0, _mm_mul_ps (wt, _mm_cvtepi32_ps (_mm_unpacklo_epi16 (lo, zero))));
            a1 = _mm_add_ps (a1, _mm_mul_ps (wt, _mm_cvtepi32_ps (_mm_unpackhi_epi16 (lo, zero))));
            a2 = _mm_add_ps (a2, _mm_mul_ps (wt, _mm_cvtepi32_ps (_mm_unpacklo_epi16 (hi, zero))));
            a3 = _mm_add_ps (a3, _mm_mul_ps (wt, _mm_cvtepi32_ps (_mm_unpackhi_epi16 (hi, zero))));
        }

        _mm_storeu_ps (row + k, a0);
        _mm_storeu_ps (row + k + 4, a1);
        _mm_storeu_ps (row + k + 8, a2);
        _mm_storeu_ps (row + k + 12, a3);
    }
#endif

    for (; k < rowValues; ++k)
    {
        float acc = 0.0f;

        for (int t = 0; t < count; ++t)
            acc += w[t] * (float) source.getLinePointer (first + t)[k];

        row[k] = acc;
    }
}

inline uint8_t toByte (float v) noexcept
{
    return (uint8_t) std::clamp ((int) std::lrint (v), 0, 255);
}

// Filters one vertically filtered row along x into one row of the result. `row`
// holds at least three readable values past its end (zeros), so four-lane loads of
// the last pixel stay in bounds.
template <int channels>
void filterRow (const float* row, const AxisTaps& taps, int width, uint8_t* out) noexcept
{
    for (int x = 0; x < width; ++x, out += channels)
    {
        const float* src = row + taps.first[(size_t) x] * channels;
        const float* w = taps.weights.data() + taps.offset[(size_t) x];
        const int count = taps.count[(size_t) x];

        if constexpr (channels == 1)
        {
#if BRUMO_RESIZER_SSE
            // count is a multiple of four here.
            __m128 acc = _mm_setzero_ps();

            for (int t = 0; t < count; t += 4)
                acc = _mm_add_ps (acc, _mm_mul_ps (_mm_loadu_ps (w + t), _mm_loadu_ps (src + t)));

            acc = _mm_add_ps (acc, _mm_movehl_ps (acc, acc));
            acc = _mm_add_ss (acc, _mm_shuffle_ps (acc, acc, 1));
            out[0] = toByte (_mm_cvtss_f32 (acc));
#else
            float acc = 0.0f;

            for (int t = 0; t < count; ++t)
                acc += w[t] * src[t];

            out[0] = toByte (acc);
#endif
        }
        else
        {
#if BRUMO_RESIZER_SSE
            // One pixel per register; for RGB the fourth lane carries the next pixel's
            // first channel and is ignored.
            __m128 acc0 = _mm_setzero_ps(), acc1 = acc0;
            int t = 0;

            for (; t + 2 <= count; t += 2)
            {
                acc0 = _mm_add_ps (acc0, _mm_mul_ps (_mm_set1_ps (w[t]), _mm_loadu_ps (src + t * channels)));
                acc1 = _mm_add_ps (acc1, _mm_mul_ps (_mm_set1_ps (w[t + 1]), _mm_loadu_ps (src + (t + 1) * channels)));
            }

            if (t < count)
                acc0 = _mm_add_ps (acc0, _mm_mul_ps (_mm_set1_ps (w[t]), _mm_loadu_ps (src + t * channels)));

            __m128 acc = _mm_add_ps (acc0, acc1);

            if constexpr (channels == 4)
            {
                // Ringing can push alpha past 255: scale the pixel back as a whole so
                // its colour stays true, then keep every colour within its alpha.
                const __m128 full = _mm_set1_ps (255.0f);
                const __m128 alpha = _mm_shuffle_ps (acc, acc, _MM_SHUFFLE (3, 3, 3, 3));
                acc = _mm_mul_ps (acc, _mm_div_ps (full, _mm_max_ps (alpha, full)));
                acc = _mm_min_ps (acc, _mm_shuffle_ps (acc, acc, _MM_SHUFFLE (3, 3, 3, 3)));
            }

            __m128i v = _mm_cvtps_epi32 (acc);
            v = _mm_packs_epi32 (v, v);
            v = _mm_packus_epi16 (v, v);
            const auto packed = (uint32_t) _mm_cvtsi128_si32 (v);
            std::memcpy (out, &packed, (size_t) channels);
#else
            float acc[4] = {};

            for (int t = 0; t < count; ++t)
                for (int c = 0; c < channels; ++c)
                    acc[c] += w[t] * src[t * channels + c];

            if constexpr (channels == 4)
            {
                const float scale = 255.0f / std::max (acc[3], 255.0f);

                for (int c = 0; c < 4; ++c)
                    acc[c] *= scale;

                for (int c = 0; c < 3; ++c)
                    acc[c] = std::min (acc[c], acc[3]);
            }

            for (int c = 0; c < channels; ++c)
                out[c] = toByte (acc[c]);
#endif
        }
    }
}

template <int channels>
void resize (const juce::Image::BitmapData& source, juce::Image::BitmapData& result)
{
    const auto columnTaps = makeTaps (source.height, result.height, 1);
    const auto rowTaps = makeTaps (source.width, result.width, channels == 1 ? 4 : 1);

    const int rowValues = source.width * channels;
    std::vector<float> row ((size_t) rowValues + 4, 0.0f);

    for (int y = 0; y < result.height; ++y)
    {
        filterColumns (source, columnTaps, y, rowValues, row.data());
        filterRow<channels> (row.data(), rowTaps, result.width, result.getLinePointer (y));
    }
}
} // namespace

juce::Image resizeImageHighQualityReference (const juce::Image& source, int width, int height)
{
    if (! source.isValid() || width < 1 || height < 1)
        return {};

    const auto format = source.getFormat();

    if (format != juce::Image::ARGB && format != juce::Image::RGB && format != juce::Image::SingleChannel)
        return {};

    juce::Image result (format, width, height, true, juce::NativeImageType());
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (result, juce::Image::BitmapData::readWrite);

    // Rows are read and written in place through their own strides; pixels must be
    // packed, which the software image types guarantee.
    const int channels = format == juce::Image::ARGB ? 4 : (format == juce::Image::RGB ? 3 : 1);

    if (in.pixelStride != channels || out.pixelStride != channels)
        return {};

    if (channels == 4)
        resize<4> (in, out);
    else if (channels == 3)
        resize<3> (in, out);
    else
        resize<1> (in, out);

    return result;
}
} // namespace brumo::test
