#include "editor/ImageResizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__x86_64__)
 #define BRUMO_RESIZER_X86 1
 #include <immintrin.h>
#else
 #define BRUMO_RESIZER_X86 0
#endif

namespace brumo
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

// The taps depend only on an axis's two sizes and the count multiple. The editor
// shrinks many bitmaps of one size to one size in a row, so recent sets are kept and
// shared (read-only) instead of evaluating the kernel again.
std::shared_ptr<const AxisTaps> tapsFor (int sourceSize, int targetSize, int countMultiple)
{
    struct Entry
    {
        int sourceSize = 0, targetSize = 0, countMultiple = 0;
        std::shared_ptr<const AxisTaps> taps;
    };

    static std::mutex mutex;
    static std::array<Entry, 8> recent;
    static size_t next = 0;

    {
        const std::scoped_lock lock (mutex);

        for (const auto& e : recent)
            if (e.taps != nullptr && e.sourceSize == sourceSize && e.targetSize == targetSize
                && e.countMultiple == countMultiple)
                return e.taps;
    }

    auto taps = std::make_shared<const AxisTaps> (makeTaps (sourceSize, targetSize, countMultiple));
    const std::scoped_lock lock (mutex);
    recent[next] = { sourceSize, targetSize, countMultiple, taps };
    next = (next + 1) % recent.size();
    return taps;
}

// The vertical pass works on blocks of the source's columns: a block of up to
// blockValues consecutive row values (all channels interleaved as in the image) is
// converted to float once per band of output rows into a strip, where row j sits at
// j * blockValues, and every output row of the band sums its taps from there. The
// strip rows a band needs stay in the first-level cache, and no source byte is
// converted again for each tap that reads it.
constexpr int blockValues = 64;

// About this many bytes of vertically filtered rows are held at a time before they
// are filtered along x: larger bands convert fewer source rows twice (once for each
// band whose taps reach them), smaller ones stay in the second-level cache.
constexpr size_t bandBytes = 1024 * 1024;

enum class Path
{
    portable,
    sse2,
    avx2
};

Path choosePath (ResizerInstructionSet requested) noexcept
{
#if BRUMO_RESIZER_X86
    static const bool hasAvx2 = __builtin_cpu_supports ("avx2") != 0;

    switch (requested)
    {
        case ResizerInstructionSet::portable: return Path::portable;
        case ResizerInstructionSet::sse2:     return Path::sse2;
        case ResizerInstructionSet::best:
        case ResizerInstructionSet::avx2:     break;
    }

    return hasAvx2 ? Path::avx2 : Path::sse2;
#else
    juce::ignoreUnused (requested);
    return Path::portable;
#endif
}

// Strip rows [begin, end) from source columns [k0, k0 + n); the rest of each strip
// row is zero, so whole blocks can always be summed.
void convertRowsPortable (const juce::Image::BitmapData& source, int k0, int n, int begin, int end,
                          float* strip) noexcept
{
    for (int j = begin; j < end; ++j)
    {
        const uint8_t* p = source.getLinePointer (j) + k0;
        float* s = strip + (size_t) j * blockValues;

        for (int v = 0; v < n; ++v)
            s[v] = (float) p[v];

        std::fill (s + n, s + blockValues, 0.0f);
    }
}

#if BRUMO_RESIZER_X86
// The next block of a row is read after the rest of the band; it is fetched when the
// row is first read, since rows far apart defeat the hardware's stream detection.
inline void prefetchNextBlock (const uint8_t* p) noexcept
{
    _mm_prefetch (reinterpret_cast<const char*> (p + blockValues), _MM_HINT_T0);
    _mm_prefetch (reinterpret_cast<const char*> (p + 2 * blockValues - 1), _MM_HINT_T0);
}

void convertRowsSse2 (const juce::Image::BitmapData& source, int k0, int n, int begin, int end,
                      float* strip) noexcept
{
    const __m128i zero = _mm_setzero_si128();

    for (int j = begin; j < end; ++j)
    {
        const uint8_t* p = source.getLinePointer (j) + k0;
        float* s = strip + (size_t) j * blockValues;
        prefetchNextBlock (p);
        int v = 0;

        for (; v + 16 <= n; v += 16)
        {
            const __m128i bytes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p + v));
            const __m128i lo = _mm_unpacklo_epi8 (bytes, zero);
            const __m128i hi = _mm_unpackhi_epi8 (bytes, zero);
            _mm_storeu_ps (s + v, _mm_cvtepi32_ps (_mm_unpacklo_epi16 (lo, zero)));
            _mm_storeu_ps (s + v + 4, _mm_cvtepi32_ps (_mm_unpackhi_epi16 (lo, zero)));
            _mm_storeu_ps (s + v + 8, _mm_cvtepi32_ps (_mm_unpacklo_epi16 (hi, zero)));
            _mm_storeu_ps (s + v + 12, _mm_cvtepi32_ps (_mm_unpackhi_epi16 (hi, zero)));
        }

        for (; v < n; ++v)
            s[v] = (float) p[v];

        std::fill (s + n, s + blockValues, 0.0f);
    }
}

__attribute__ ((target ("avx2"))) void convertRowsAvx2 (const juce::Image::BitmapData& source, int k0, int n,
                                                        int begin, int end, float* strip) noexcept
{
    for (int j = begin; j < end; ++j)
    {
        const uint8_t* p = source.getLinePointer (j) + k0;
        float* s = strip + (size_t) j * blockValues;
        prefetchNextBlock (p);
        int v = 0;

        for (; v + 8 <= n; v += 8)
        {
            const __m128i bytes = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p + v));
            _mm256_storeu_ps (s + v, _mm256_cvtepi32_ps (_mm256_cvtepu8_epi32 (bytes)));
        }

        for (; v < n; ++v)
            s[v] = (float) p[v];

        std::fill (s + n, s + blockValues, 0.0f);
    }
}
#endif

void convertRows (const juce::Image::BitmapData& source, int k0, int n, int begin, int end, float* strip,
                  Path path) noexcept
{
#if BRUMO_RESIZER_X86
    if (path == Path::avx2)
        return convertRowsAvx2 (source, k0, n, begin, end, strip);

    if (path == Path::sse2)
        return convertRowsSse2 (source, k0, n, begin, end, strip);
#else
    juce::ignoreUnused (path);
#endif

    convertRowsPortable (source, k0, n, begin, end, strip);
}

// out[v] = sum over taps t, in tap order, of w[t] * rows[t * blockValues + v], for
// the whole block. Every path does the same multiplications and additions per value.
void sumTapsPortable (const float* rows, const float* w, int count, float* out) noexcept
{
    for (int v = 0; v < blockValues; ++v)
    {
        float acc = 0.0f;

        for (int t = 0; t < count; ++t)
            acc += w[t] * rows[(size_t) t * blockValues + v];

        out[v] = acc;
    }
}

#if BRUMO_RESIZER_X86
void sumTapsSse2 (const float* rows, const float* w, int count, float* out) noexcept
{
    // Two halves of 32 values: eight accumulators each fit the sixteen registers.
    for (int h = 0; h < blockValues; h += 32)
    {
        __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
        const float* r = rows + h;

        for (int t = 0; t < count; ++t, r += blockValues)
        {
            const __m128 wt = _mm_set1_ps (w[t]);
            a0 = _mm_add_ps (a0, _mm_mul_ps (wt, _mm_loadu_ps (r)));
            a1 = _mm_add_ps (a1, _mm_mul_ps (wt, _mm_loadu_ps (r + 4)));
            a2 = _mm_add_ps (a2, _mm_mul_ps (wt, _mm_loadu_ps (r + 8)));
            a3 = _mm_add_ps (a3, _mm_mul_ps (wt, _mm_loadu_ps (r + 12)));
            a4 = _mm_add_ps (a4, _mm_mul_ps (wt, _mm_loadu_ps (r + 16)));
            a5 = _mm_add_ps (a5, _mm_mul_ps (wt, _mm_loadu_ps (r + 20)));
            a6 = _mm_add_ps (a6, _mm_mul_ps (wt, _mm_loadu_ps (r + 24)));
            a7 = _mm_add_ps (a7, _mm_mul_ps (wt, _mm_loadu_ps (r + 28)));
        }

        _mm_storeu_ps (out + h, a0);
        _mm_storeu_ps (out + h + 4, a1);
        _mm_storeu_ps (out + h + 8, a2);
        _mm_storeu_ps (out + h + 12, a3);
        _mm_storeu_ps (out + h + 16, a4);
        _mm_storeu_ps (out + h + 20, a5);
        _mm_storeu_ps (out + h + 24, a6);
        _mm_storeu_ps (out + h + 28, a7);
    }
}

__attribute__ ((target ("avx2"))) void sumTapsAvx2 (const float* rows, const float* w, int count, float* out) noexcept
{
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;

    for (int t = 0; t < count; ++t, rows += blockValues)
    {
        const __m256 wt = _mm256_broadcast_ss (w + t);
        a0 = _mm256_add_ps (a0, _mm256_mul_ps (wt, _mm256_loadu_ps (rows)));
        a1 = _mm256_add_ps (a1, _mm256_mul_ps (wt, _mm256_loadu_ps (rows + 8)));
        a2 = _mm256_add_ps (a2, _mm256_mul_ps (wt, _mm256_loadu_ps (rows + 16)));
        a3 = _mm256_add_ps (a3, _mm256_mul_ps (wt, _mm256_loadu_ps (rows + 24)));
        a4 = _mm256_add_ps (a4, _mm256_mul_ps (wt, _mm256_loadu_ps (rows + 32)));
        a5 = _mm256_add_ps (a5, _mm256_mul_ps (wt, _mm256_loadu_ps (rows + 40)));
        a6 = _mm256_add_ps (a6, _mm256_mul_ps (wt, _mm256_loadu_ps (rows + 48)));
        a7 = _mm256_add_ps (a7, _mm256_mul_ps (wt, _mm256_loadu_ps (rows + 56)));
    }

    _mm256_storeu_ps (out, a0);
    _mm256_storeu_ps (out + 8, a1);
    _mm256_storeu_ps (out + 16, a2);
    _mm256_storeu_ps (out + 24, a3);
    _mm256_storeu_ps (out + 32, a4);
    _mm256_storeu_ps (out + 40, a5);
    _mm256_storeu_ps (out + 48, a6);
    _mm256_storeu_ps (out + 56, a7);
}
#endif

void sumTaps (const float* rows, const float* w, int count, float* out, Path path) noexcept
{
#if BRUMO_RESIZER_X86
    if (path == Path::avx2)
        return sumTapsAvx2 (rows, w, count, out);

    if (path == Path::sse2)
        return sumTapsSse2 (rows, w, count, out);
#else
    juce::ignoreUnused (path);
#endif

    sumTapsPortable (rows, w, count, out);
}

inline uint8_t toByte (float v) noexcept
{
    return (uint8_t) std::clamp ((int) std::lrint (v), 0, 255);
}

// The x pass sums a pixel's taps in a fixed pattern, the same on every path:
// one channel in four interleaved partial sums (tap t into sum t % 4, combined as
// (s0 + s2) + (s1 + s3)); three or four channels in two partial sums per channel
// (even taps and odd taps, then even + odd).
//
// For ARGB, ringing can push alpha past 255: the pixel is scaled back as a whole
// so its colour stays true, then every colour is kept within its alpha.
template <int channels>
void finishPixelPortable (float* acc, uint8_t* out) noexcept
{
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
}

template <int channels>
void filterRowPortable (const float* row, const AxisTaps& taps, int width, uint8_t* out) noexcept
{
    for (int x = 0; x < width; ++x, out += channels)
    {
        const float* src = row + taps.first[(size_t) x] * channels;
        const float* w = taps.weights.data() + taps.offset[(size_t) x];
        const int count = taps.count[(size_t) x];

        if constexpr (channels == 1)
        {
            // count is a multiple of four here.
            float acc[4] = {};

            for (int t = 0; t < count; t += 4)
                for (int l = 0; l < 4; ++l)
                    acc[l] += w[t + l] * src[t + l];

            out[0] = toByte ((acc[0] + acc[2]) + (acc[1] + acc[3]));
        }
        else
        {
            float even[channels] = {}, odd[channels] = {};
            int t = 0;

            for (; t + 2 <= count; t += 2)
                for (int c = 0; c < channels; ++c)
                {
                    even[c] += w[t] * src[t * channels + c];
                    odd[c] += w[t + 1] * src[(t + 1) * channels + c];
                }

            if (t < count)
                for (int c = 0; c < channels; ++c)
                    even[c] += w[t] * src[t * channels + c];

            float acc[channels];

            for (int c = 0; c < channels; ++c)
                acc[c] = even[c] + odd[c];

            finishPixelPortable<channels> (acc, out);
        }
    }
}

#if BRUMO_RESIZER_X86
template <int channels>
inline void finishPixelSse2 (__m128 acc, uint8_t* out) noexcept
{
    if constexpr (channels == 4)
    {
        const __m128 full = _mm_set1_ps (255.0f);
        const __m128 alpha = _mm_shuffle_ps (acc, acc, _MM_SHUFFLE (3, 3, 3, 3));
        acc = _mm_mul_ps (acc, _mm_div_ps (full, _mm_max_ps (alpha, full)));
        acc = _mm_min_ps (acc, _mm_shuffle_ps (acc, acc, _MM_SHUFFLE (3, 3, 3, 3)));
    }

    // For RGB the fourth lane carries the next pixel's first channel and is dropped.
    __m128i v = _mm_cvtps_epi32 (acc);
    v = _mm_packs_epi32 (v, v);
    v = _mm_packus_epi16 (v, v);
    const auto packed = (uint32_t) _mm_cvtsi128_si32 (v);
    std::memcpy (out, &packed, (size_t) channels);
}

// `row` holds at least three readable values past its end, so four-lane loads of
// the last pixel stay in bounds.
template <int channels>
void filterRowSse2 (const float* row, const AxisTaps& taps, int width, uint8_t* out) noexcept
{
    for (int x = 0; x < width; ++x, out += channels)
    {
        const float* src = row + taps.first[(size_t) x] * channels;
        const float* w = taps.weights.data() + taps.offset[(size_t) x];
        const int count = taps.count[(size_t) x];

        if constexpr (channels == 1)
        {
            __m128 acc = _mm_setzero_ps();

            for (int t = 0; t < count; t += 4)
                acc = _mm_add_ps (acc, _mm_mul_ps (_mm_loadu_ps (w + t), _mm_loadu_ps (src + t)));

            acc = _mm_add_ps (acc, _mm_movehl_ps (acc, acc));
            acc = _mm_add_ss (acc, _mm_shuffle_ps (acc, acc, 1));
            out[0] = toByte (_mm_cvtss_f32 (acc));
        }
        else
        {
            __m128 even = _mm_setzero_ps(), odd = even;
            int t = 0;

            for (; t + 2 <= count; t += 2)
            {
                even = _mm_add_ps (even, _mm_mul_ps (_mm_set1_ps (w[t]), _mm_loadu_ps (src + t * channels)));
                odd = _mm_add_ps (odd, _mm_mul_ps (_mm_set1_ps (w[t + 1]), _mm_loadu_ps (src + (t + 1) * channels)));
            }

            if (t < count)
                even = _mm_add_ps (even, _mm_mul_ps (_mm_set1_ps (w[t]), _mm_loadu_ps (src + t * channels)));

            finishPixelSse2<channels> (_mm_add_ps (even, odd), out);
        }
    }
}

// Three or four channels: a tap pair per register, the even tap's pixel in the low
// half and the odd tap's in the high half, which are the two partial sums above.
// Four output pixels are summed side by side, so that their additions overlap.
template <int channels>
__attribute__ ((target ("avx2"), always_inline)) inline __m256 addTapPair (__m256 acc, const float* src,
                                                                           const float* w, int t) noexcept
{
    const __m128 pair = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (w + t)));
    const __m256 wt = _mm256_permutevar8x32_ps (_mm256_castps128_ps256 (pair),
                                                _mm256_setr_epi32 (0, 0, 0, 0, 1, 1, 1, 1));
    __m256 pixels;

    if constexpr (channels == 4)
        pixels = _mm256_loadu_ps (src + t * 4);
    else
        pixels = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (src + t * 3)),
                                       _mm_loadu_ps (src + t * 3 + 3), 1);

    return _mm256_add_ps (acc, _mm256_mul_ps (wt, pixels));
}

// Adds the taps from `t` on (t even) to a pixel's pair sum; returns the pixel's sum.
template <int channels>
__attribute__ ((target ("avx2"), always_inline)) inline __m128 finishSumAvx2 (__m256 acc, const float* src,
                                                                              const float* w, int t,
                                                                              int count) noexcept
{
    for (; t + 2 <= count; t += 2)
        acc = addTapPair<channels> (acc, src, w, t);

    __m128 even = _mm256_castps256_ps128 (acc);
    const __m128 odd = _mm256_extractf128_ps (acc, 1);

    if (t < count)
        even = _mm_add_ps (even, _mm_mul_ps (_mm_set1_ps (w[t]), _mm_loadu_ps (src + t * channels)));

    return _mm_add_ps (even, odd);
}

// finishPixelSse2 for four pixels, two per register, stored with one write.
template <int channels>
__attribute__ ((target ("avx2"), always_inline)) inline void finishFourPixelsAvx2 (__m128 p0, __m128 p1,
                                                                                   __m128 p2, __m128 p3,
                                                                                   uint8_t* out) noexcept
{
    __m256 a = _mm256_set_m128 (p1, p0);
    __m256 b = _mm256_set_m128 (p3, p2);

    if constexpr (channels == 4)
    {
        const __m256 full = _mm256_set1_ps (255.0f);
        const __m256 alphaA = _mm256_shuffle_ps (a, a, _MM_SHUFFLE (3, 3, 3, 3));
        const __m256 alphaB = _mm256_shuffle_ps (b, b, _MM_SHUFFLE (3, 3, 3, 3));

        a = _mm256_mul_ps (a, _mm256_div_ps (full, _mm256_max_ps (alphaA, full)));
        b = _mm256_mul_ps (b, _mm256_div_ps (full, _mm256_max_ps (alphaB, full)));
        a = _mm256_min_ps (a, _mm256_shuffle_ps (a, a, _MM_SHUFFLE (3, 3, 3, 3)));
        b = _mm256_min_ps (b, _mm256_shuffle_ps (b, b, _MM_SHUFFLE (3, 3, 3, 3)));
    }

    // Packing works within halves: bytes come out as p0 p2 | p1 p3 and are reordered.
    __m256i v = _mm256_packs_epi32 (_mm256_cvtps_epi32 (a), _mm256_cvtps_epi32 (b));
    v = _mm256_packus_epi16 (v, v);
    v = _mm256_permutevar8x32_epi32 (v, _mm256_setr_epi32 (0, 4, 1, 5, 0, 4, 1, 5));
    __m128i bytes = _mm256_castsi256_si128 (v);

    if constexpr (channels == 4)
    {
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out), bytes);
    }
    else
    {
        // Drop each pixel's fourth byte, which belongs to the next pixel.
        bytes = _mm_shuffle_epi8 (bytes, _mm_setr_epi8 (0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (out), bytes);
        const auto last = (uint32_t) _mm_extract_epi32 (bytes, 2);
        std::memcpy (out + 8, &last, 4);
    }
}

template <int channels>
__attribute__ ((target ("avx2"))) void filterRowAvx2 (const float* row, const AxisTaps& taps, int width,
                                                      uint8_t* out) noexcept
{
    static_assert (channels == 3 || channels == 4);
    const auto source = [&] (int x) { return row + taps.first[(size_t) x] * channels; };
    const auto weights = [&] (int x) { return taps.weights.data() + taps.offset[(size_t) x]; };
    int x = 0;

    for (; x + 4 <= width; x += 4, out += 4 * channels)
    {
        const float *s0 = source (x), *s1 = source (x + 1), *s2 = source (x + 2), *s3 = source (x + 3);
        const float *w0 = weights (x), *w1 = weights (x + 1), *w2 = weights (x + 2), *w3 = weights (x + 3);
        const int c0 = taps.count[(size_t) x], c1 = taps.count[(size_t) x + 1];
        const int c2 = taps.count[(size_t) x + 2], c3 = taps.count[(size_t) x + 3];
        const int shared = std::min (std::min (c0, c1), std::min (c2, c3)) & ~1;
        __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
        int t = 0;

        for (; t < shared; t += 2)
        {
            a0 = addTapPair<channels> (a0, s0, w0, t);
            a1 = addTapPair<channels> (a1, s1, w1, t);
            a2 = addTapPair<channels> (a2, s2, w2, t);
            a3 = addTapPair<channels> (a3, s3, w3, t);
        }

        finishFourPixelsAvx2<channels> (finishSumAvx2<channels> (a0, s0, w0, t, c0),
                                        finishSumAvx2<channels> (a1, s1, w1, t, c1),
                                        finishSumAvx2<channels> (a2, s2, w2, t, c2),
                                        finishSumAvx2<channels> (a3, s3, w3, t, c3), out);
    }

    for (; x < width; ++x, out += channels)
        finishPixelSse2<channels> (
            finishSumAvx2<channels> (_mm256_setzero_ps(), source (x), weights (x), 0, taps.count[(size_t) x]), out);
}
#endif

template <int channels>
void filterRow (const float* row, const AxisTaps& taps, int width, uint8_t* out, Path path) noexcept
{
#if BRUMO_RESIZER_X86
    if constexpr (channels != 1)
        if (path == Path::avx2)
            return filterRowAvx2<channels> (row, taps, width, out);

    if (path != Path::portable)
        return filterRowSse2<channels> (row, taps, width, out);
#else
    juce::ignoreUnused (path);
#endif

    filterRowPortable<channels> (row, taps, width, out);
}

template <int channels>
void resize (const juce::Image::BitmapData& source, juce::Image::BitmapData& result, Path path)
{
    const auto columnTapsShared = tapsFor (source.height, result.height, 1);
    const auto rowTapsShared = tapsFor (source.width, result.width, channels == 1 ? 4 : 1);
    const AxisTaps& columnTaps = *columnTapsShared;
    const AxisTaps& rowTaps = *rowTapsShared;

    // Band rows hold whole blocks and at least three readable values past the row.
    const int rowValues = source.width * channels;
    const int stride = (rowValues + 3 + blockValues - 1) / blockValues * blockValues;
    const int bandRows = (int) std::clamp (bandBytes / ((size_t) stride * sizeof (float)), (size_t) 1,
                                           (size_t) result.height);

    // Neither buffer needs clearing: every strip row is converted before it is read,
    // and band rows are written in whole blocks; only the values past the last block,
    // read with zero weights or dropped, are set here.
    const std::unique_ptr<float[]> band (new float[(size_t) bandRows * (size_t) stride]);
    const std::unique_ptr<float[]> strip (new float[(size_t) source.height * blockValues]);
    const int blockedValues = (rowValues + blockValues - 1) / blockValues * blockValues;

    for (int r = 0; r < bandRows; ++r)
        std::fill (band.get() + (size_t) r * (size_t) stride + (size_t) blockedValues,
                   band.get() + (size_t) (r + 1) * (size_t) stride, 0.0f);

    for (int y0 = 0; y0 < result.height; y0 += bandRows)
    {
        const int y1 = std::min (y0 + bandRows, result.height);

        for (int k0 = 0; k0 < rowValues; k0 += blockValues)
        {
            const int n = std::min (blockValues, rowValues - k0);
            int convertedBegin = 0, convertedEnd = 0;

            for (int y = y0; y < y1; ++y)
            {
                const int first = columnTaps.first[(size_t) y];
                const int count = columnTaps.count[(size_t) y];
                const int end = first + count;

                // A band's rows need overlapping, contiguous ranges of source rows.
                if (convertedBegin == convertedEnd)
                {
                    convertRows (source, k0, n, first, end, strip.get(), path);
                    convertedBegin = first;
                    convertedEnd = end;
                }
                else
                {
                    if (first < convertedBegin)
                    {
                        convertRows (source, k0, n, first, convertedBegin, strip.get(), path);
                        convertedBegin = first;
                    }

                    if (end > convertedEnd)
                    {
                        convertRows (source, k0, n, convertedEnd, end, strip.get(), path);
                        convertedEnd = end;
                    }
                }

                sumTaps (strip.get() + (size_t) first * blockValues,
                         columnTaps.weights.data() + columnTaps.offset[(size_t) y], count,
                         band.get() + (size_t) (y - y0) * (size_t) stride + (size_t) k0, path);
            }
        }

        for (int y = y0; y < y1; ++y)
            filterRow<channels> (band.get() + (size_t) (y - y0) * (size_t) stride, rowTaps, result.width,
                                 result.getLinePointer (y), path);
    }
}
} // namespace

juce::Image resizeImageHighQuality (const juce::Image& source, int width, int height)
{
    return resizeImageHighQuality (source, width, height, ResizerInstructionSet::best);
}

juce::Image resizeImageHighQuality (const juce::Image& source, int width, int height,
                                    ResizerInstructionSet instructions)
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

    const auto path = choosePath (instructions);

    if (channels == 4)
        resize<4> (in, out, path);
    else if (channels == 3)
        resize<3> (in, out, path);
    else
        resize<1> (in, out, path);

    return result;
}
} // namespace brumo
