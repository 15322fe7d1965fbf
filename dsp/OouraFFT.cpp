#include "dsp/OouraFFT.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
 #define RILK_OOURA_SSE 1
 #include <emmintrin.h>
#else
 #define RILK_OOURA_SSE 0
#endif

namespace rilk
{
namespace
{
// Everything below works on interleaved complex values (re, im). "Forward" is the
// package's own forward direction, sum z[j] e^(+2 pi i jk/m); the front's sign
// convention is restored when the real spectrum is repacked.
constexpr float pi = 3.1415927f;
constexpr double piDouble = 3.14159265358979323846;

// Twiddle recurrences drift by a few ulps per step; re-seeding from sin/cos at these
// intervals keeps every factor within single-precision rounding of the exact value.
constexpr int complexReseedInterval = 32;
constexpr int realReseedInterval = 64;

struct Rotor
{
    float re = 1.0f, im = 0.0f;

    void seed (float angle) noexcept
    {
        re = std::cos (angle);
        im = std::sin (angle);
    }

    void advance (const Rotor& step) noexcept
    {
        const float r = re * step.re - im * step.im;
        im = re * step.im + im * step.re;
        re = r;
    }
};

// The unit step e^(±2 pi i / m) of a stage, kept in double precision: stages of
// the recursion derive their own steps from their parent's by squaring, which
// costs no sin/cos and stays exact to float rounding.
struct UnitStep
{
    double re, im;

    UnitStep squared() const noexcept { return { re * re - im * im, 2.0 * re * im }; }
    UnitStep times (const UnitStep& o) const noexcept { return { re * o.re - im * o.im, re * o.im + im * o.re }; }
    Rotor toRotor() const noexcept { return { static_cast<float> (re), static_cast<float> (im) }; }
};

// One split-radix decimation-in-frequency step over m complex points: the first
// half becomes the input of the m/2-point transform of the even bins, the third and
// fourth quarters (twiddled by w^j and w^3j) those of bins 4k+1 and 4k+3.
// `quarter` is m/4 complex points in floats, `j` the float offset of the point.
template <bool forward>
inline void lButterfly (float* a, int quarter, int j, float w1r, float w1i, float w3r, float w3i) noexcept
{
    float* p0 = a + j;
    float* p1 = p0 + quarter;
    float* p2 = p1 + quarter;
    float* p3 = p2 + quarter;

    const float x0r = p0[0], x0i = p0[1], x1r = p1[0], x1i = p1[1];
    const float x2r = p2[0], x2i = p2[1], x3r = p3[0], x3i = p3[1];

    const float t0r = x0r - x2r, t0i = x0i - x2i;
    const float t1r = x1r - x3r, t1i = x1i - x3i;
    p0[0] = x0r + x2r;
    p0[1] = x0i + x2i;
    p1[0] = x1r + x3r;
    p1[1] = x1i + x3i;

    // u = (±i) * t1, the quarter-turn of the transform's own direction
    const float ur = forward ? -t1i : t1i;
    const float ui = forward ? t1r : -t1r;
    const float yr = t0r + ur, yi = t0i + ui;
    const float zr = t0r - ur, zi = t0i - ui;
    p2[0] = yr * w1r - yi * w1i;
    p2[1] = yr * w1i + yi * w1r;
    p3[0] = zr * w3r - zi * w3i;
    p3[1] = zr * w3i + zi * w3r;
}

// Four float lanes: SSE registers where available, plain arrays otherwise, so that
// both builds run the same arithmetic in the same order.
#if RILK_OOURA_SSE
struct F4
{
    __m128 v;

    static F4 load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    static F4 broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }
    static F4 of (float a, float b, float c, float d) noexcept { return { _mm_setr_ps (a, b, c, d) }; }
    F4 reversed() const noexcept { return { _mm_shuffle_ps (v, v, _MM_SHUFFLE (0, 1, 2, 3)) }; }
    friend F4 operator+ (F4 x, F4 y) noexcept { return { _mm_add_ps (x.v, y.v) }; }
    friend F4 operator- (F4 x, F4 y) noexcept { return { _mm_sub_ps (x.v, y.v) }; }
    friend F4 operator* (F4 x, F4 y) noexcept { return { _mm_mul_ps (x.v, y.v) }; }
};

// Four interleaved complex values at p, split into real and imaginary lanes, and back.
inline void deinterleave (const float* p, F4& re, F4& im) noexcept
{
    const __m128 a = _mm_loadu_ps (p), b = _mm_loadu_ps (p + 4);
    re.v = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
    im.v = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
}

inline void interleave (float* p, F4 re, F4 im) noexcept
{
    _mm_storeu_ps (p, _mm_unpacklo_ps (re.v, im.v));
    _mm_storeu_ps (p + 4, _mm_unpackhi_ps (re.v, im.v));
}
#else
struct F4
{
    float v[4];

    static F4 load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    static F4 broadcast (float x) noexcept { return { { x, x, x, x } }; }
    static F4 of (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
    F4 reversed() const noexcept { return { { v[3], v[2], v[1], v[0] } }; }
    friend F4 operator+ (F4 x, F4 y) noexcept { return { { x.v[0] + y.v[0], x.v[1] + y.v[1], x.v[2] + y.v[2], x.v[3] + y.v[3] } }; }
    friend F4 operator- (F4 x, F4 y) noexcept { return { { x.v[0] - y.v[0], x.v[1] - y.v[1], x.v[2] - y.v[2], x.v[3] - y.v[3] } }; }
    friend F4 operator* (F4 x, F4 y) noexcept { return { { x.v[0] * y.v[0], x.v[1] * y.v[1], x.v[2] * y.v[2], x.v[3] * y.v[3] } }; }
};

inline void deinterleave (const float* p, F4& re, F4& im) noexcept
{
    re = F4::of (p[0], p[2], p[4], p[6]);
    im = F4::of (p[1], p[3], p[5], p[7]);
}

inline void interleave (float* p, F4 re, F4 im) noexcept
{
    for (int k = 0; k < 4; ++k)
    {
        p[2 * k] = re.v[k];
        p[2 * k + 1] = im.v[k];
    }
}
#endif

// Four consecutive complex values, split into real and imaginary lanes.
struct Quad
{
    F4 re, im;
};

inline Quad loadQuad (const float* p) noexcept
{
    Quad q;
    deinterleave (p, q.re, q.im);
    return q;
}

inline void storeQuad (float* p, F4 re, F4 im) noexcept
{
    interleave (p, re, im);
}

// lButterfly for four consecutive points at once; twiddles per lane.
template <bool forward>
inline void lButterflyQuad (float* a, int quarter, int j, const Quad& w1, const Quad& w3) noexcept
{
    float* p0 = a + j;
    float* p1 = p0 + quarter;
    float* p2 = p1 + quarter;
    float* p3 = p2 + quarter;

    const Quad x0 = loadQuad (p0), x1 = loadQuad (p1), x2 = loadQuad (p2), x3 = loadQuad (p3);
    const F4 t0r = x0.re - x2.re, t0i = x0.im - x2.im;
    const F4 t1r = x1.re - x3.re, t1i = x1.im - x3.im;
    storeQuad (p0, x0.re + x2.re, x0.im + x2.im);
    storeQuad (p1, x1.re + x3.re, x1.im + x3.im);

    // y = t0 + (±i) t1, z = t0 - (±i) t1
    const F4 yr = forward ? t0r - t1i : t0r + t1i;
    const F4 yi = forward ? t0i + t1r : t0i - t1r;
    const F4 zr = forward ? t0r + t1i : t0r - t1i;
    const F4 zi = forward ? t0i - t1r : t0i + t1r;
    storeQuad (p2, yr * w1.re - yi * w1.im, yr * w1.im + yi * w1.re);
    storeQuad (p3, zr * w3.re - zi * w3.im, zr * w3.im + zi * w3.re);
}

inline void advanceQuad (Quad& w, const Rotor& step) noexcept
{
    const F4 sr = F4::broadcast (step.re), si = F4::broadcast (step.im);
    const F4 re = w.re * sr - w.im * si;
    w.im = w.re * si + w.im * sr;
    w.re = re;
}

// Lanes base * offset[k], k = 0..3.
inline Quad spreadQuad (const Rotor& base, const Rotor (&offset)[4]) noexcept
{
    float re[4], im[4];
    for (int k = 0; k < 4; ++k)
    {
        re[k] = base.re * offset[k].re - base.im * offset[k].im;
        im[k] = base.re * offset[k].im + base.im * offset[k].re;
    }
    return { F4::load (re), F4::load (im) };
}

// Fixed kernels: fully unrolled split-radix transforms whose outputs are left in
// bit-reversed order, like those of the twiddled stages above them.
template <bool forward>
inline void kernel2 (float* a) noexcept
{
    const float x0r = a[0], x0i = a[1], x1r = a[2], x1i = a[3];
    a[0] = x0r + x1r;
    a[1] = x0i + x1i;
    a[2] = x0r - x1r;
    a[3] = x0i - x1i;
}

template <bool forward>
inline void kernel4 (float* a) noexcept
{
    lButterfly<forward> (a, 2, 0, 1.0f, 0.0f, 1.0f, 0.0f);
    kernel2<forward> (a);
}

template <bool forward>
inline void kernel8 (float* a) noexcept
{
    constexpr float r = 0.70710678f;
    constexpr float s = forward ? 1.0f : -1.0f;
    lButterfly<forward> (a, 4, 0, 1.0f, 0.0f, 1.0f, 0.0f);
    lButterfly<forward> (a, 4, 2, r, s * r, -r, s * r);
    kernel4<forward> (a);
    kernel2<forward> (a + 8);
    kernel2<forward> (a + 12);
}

template <bool forward>
inline void kernel16 (float* a) noexcept
{
    constexpr float c = 0.92387953f;  // cos(pi/8)
    constexpr float d = 0.38268343f;  // sin(pi/8)
    constexpr float r = 0.70710678f;
    constexpr float s = forward ? 1.0f : -1.0f;
    const Quad w1 { F4::of (1.0f, c, r, d), F4::of (0.0f, s * d, s * r, s * c) };
    const Quad w3 { F4::of (1.0f, d, -r, -c), F4::of (0.0f, s * c, s * r, -s * d) };
    lButterflyQuad<forward> (a, 8, 0, w1, w3);
    kernel8<forward> (a);
    kernel4<forward> (a + 16);
    kernel4<forward> (a + 24);
}

// A twiddled split-radix step over m complex points (m of 32 or more).
template <bool forward>
void twiddledStage (float* a, int m, const UnitStep& unit) noexcept
{
    const int count = m / 4;
    const int quarter = m / 2;
    const float theta = (forward ? 2.0f : -2.0f) * pi / static_cast<float> (m);

    // Four points per step: the lanes hold w^(j+k), advanced by w^4 and re-seeded
    // from the exact block start every complexReseedInterval points. The lane
    // offsets and steps are small powers of w, formed in double precision so that
    // each is exact to float rounding.
    const UnitStep u2 = unit.squared(), u3 = u2.times (unit), u4 = u2.squared();
    const UnitStep u6 = u3.squared(), u9 = u6.times (u3), u12 = u6.squared();
    const Rotor offset1[4] = { Rotor {}, unit.toRotor(), u2.toRotor(), u3.toRotor() };
    const Rotor offset3[4] = { Rotor {}, u3.toRotor(), u6.toRotor(), u9.toRotor() };
    const Rotor step1 = u4.toRotor(), step3 = u12.toRotor();

    for (int start = 0; start < count; start += complexReseedInterval)
    {
        Rotor base1, base3;
        if (start > 0)
        {
            base1.seed (theta * static_cast<float> (start));
            base3.seed (3.0f * theta * static_cast<float> (start));
        }
        Quad w1 = spreadQuad (base1, offset1), w3 = spreadQuad (base3, offset3);

        const int end = std::min (start + complexReseedInterval, count);
        for (int j = start; j < end; j += 4)
        {
            lButterflyQuad<forward> (a, quarter, 2 * j, w1, w3);
            advanceQuad (w1, step1);
            advanceQuad (w3, step3);
        }
    }
}

// Depth-first split-radix recursion: the subtransforms of one stage are finished
// before the next, so work stays within cache-sized leaves for large sizes.
template <bool forward>
void splitRadix (float* a, int m, const UnitStep& unit) noexcept
{
    switch (m)
    {
        case 1: return;
        case 2: kernel2<forward> (a); return;
        case 4: kernel4<forward> (a); return;
        case 8: kernel8<forward> (a); return;
        case 16: kernel16<forward> (a); return;
        default: break;
    }

    twiddledStage<forward> (a, m, unit);
    const UnitStep half = unit.squared(), quarter = half.squared();
    splitRadix<forward> (a, m / 2, half);
    splitRadix<forward> (a + m, m / 4, quarter);
    splitRadix<forward> (a + 3 * m / 2, m / 4, quarter);
}

inline int countTrailingZeros (std::uint32_t x) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_ctz (x);
#else
    int n = 0;
    while ((x & 1u) == 0)
    {
        x >>= 1;
        ++n;
    }
    return n;
#endif
}

// Reorders m complex values (m a power of two, 4 or more) from bit-reversed to
// natural order, in place. Incrementing i flips its trailing ones and the zero above
// them, so the reversed index flips the same number of bits from the top.
void bitReverse (float* a, int m) noexcept
{
    const auto size = static_cast<std::uint32_t> (m);
    std::uint32_t j = 0;
    for (std::uint32_t i = 1; i + 1 < size; ++i)
    {
        j ^= size - (size >> (countTrailingZeros (i) + 1));

        // Each pair is swapped once, from its lower index; otherwise swap with itself
        // (no branch to mispredict).
        const std::uint32_t other = i < j ? j : i;
        std::uint64_t x, y;
        std::memcpy (&x, a + 2 * i, sizeof x);
        std::memcpy (&y, a + 2 * other, sizeof y);
        std::memcpy (a + 2 * i, &y, sizeof y);
        std::memcpy (a + 2 * other, &x, sizeof x);
    }
}

// Complex transform of n floats (n/2 values) in natural order.
template <bool forward>
void complexTransform (float* a, int n) noexcept
{
    const int m = n / 2;
    const double angle = (forward ? 2.0 : -2.0) * piDouble / m;
    splitRadix<forward> (a, m, { std::cos (angle), std::sin (angle) });
    if (m > 2)
        bitReverse (a, m);
}

// The real transform runs as a complex one of half the size on z[j] = x[2j] + i x[2j+1].
// Post-processing splits Z into even and odd parts and combines them into the real
// signal's bins 1 .. N/2 - 1, pairing bins k and N/2 - k:
//   X[k] = Z[k] - y,  X[N/2 - k] = Z[N/2 - k] + conj(y),
//   y = (Z[k] - conj(Z[N/2 - k])) * (1 + i w^k) / 2,  w = e^(+2 pi i / N).
// Bin 0 stays as (Re Z[0], Im Z[0]), whose sum and difference are DC and Nyquist.
//
// Pre-processing undoes it: Z[k] = X[k] + y, Z[N/2 - k] = X[N/2 - k] - conj(y),
// y = (X[k] - conj(X[N/2 - k])) * (i conj(w^k) - 1) / 2.
template <bool post>
inline void realPair (float* zk, float* zm, float wr, float wi) noexcept
{
    const float qr = post ? 0.5f * (1.0f - wi) : 0.5f * (wi - 1.0f);
    const float qi = 0.5f * wr;
    const float dr = zk[0] - zm[0];
    const float di = zk[1] + zm[1];
    const float yr = dr * qr - di * qi;
    const float yi = dr * qi + di * qr;
    if constexpr (post)
    {
        zk[0] -= yr;
        zk[1] -= yi;
        zm[0] += yr;
        zm[1] -= yi;
    }
    else
    {
        zk[0] += yr;
        zk[1] += yi;
        zm[0] -= yr;
        zm[1] += yi;
    }
}

// realPair for bins k .. k+3 and their partners N/2-k .. N/2-k-3.
template <bool post>
inline void realPairQuad (float* a, int n, int k, const Quad& w) noexcept
{
    float* zk = a + 2 * k;
    float* zm = a + n - 2 * (k + 3);
    const Quad x = loadQuad (zk);
    Quad y = loadQuad (zm);
    y.re = y.re.reversed();
    y.im = y.im.reversed();

    const F4 half = F4::broadcast (0.5f), one = F4::broadcast (1.0f);
    const F4 qr = post ? half * (one - w.im) : half * (w.im - one);
    const F4 qi = half * w.re;
    const F4 dr = x.re - y.re;
    const F4 di = x.im + y.im;
    const F4 yr = dr * qr - di * qi;
    const F4 yi = dr * qi + di * qr;

    if constexpr (post)
    {
        storeQuad (zk, x.re - yr, x.im - yi);
        storeQuad (zm, (y.re + yr).reversed(), (y.im - yi).reversed());
    }
    else
    {
        storeQuad (zk, x.re + yr, x.im + yi);
        storeQuad (zm, (y.re - yr).reversed(), (y.im + yi).reversed());
    }
}

// Runs realPair over bins 1 .. N/4 - 1 with w^k by recurrence, re-seeded every
// realReseedInterval bins.
template <bool post>
void realProcess (float* a, int n) noexcept
{
    const int quarter = n / 4;
    const float theta = 2.0f * pi / static_cast<float> (n);
    const double angle = 2.0 * piDouble / n;

    const UnitStep unit { std::cos (angle), std::sin (angle) };
    const UnitStep u2 = unit.squared(), u3 = u2.times (unit);
    const Rotor step = unit.toRotor();
    const Rotor offset[4] = { Rotor {}, step, u2.toRotor(), u3.toRotor() };
    const Rotor step4 = u2.squared().toRotor();

    for (int start = 1; start < quarter; start += realReseedInterval)
    {
        const int end = std::min (start + realReseedInterval, quarter);
        Rotor w;
        w.seed (theta * static_cast<float> (start));
        int k = start;

        Quad lanes = spreadQuad (w, offset);
        for (; k + 4 <= end; k += 4)
        {
            realPairQuad<post> (a, n, k, lanes);
            advanceQuad (lanes, step4);
        }
        if (k < end)
            w.seed (theta * static_cast<float> (k));

        for (; k < end; ++k)
        {
            realPair<post> (a + 2 * k, a + n - 2 * k, w.re, w.im);
            w.advance (step);
        }
    }
}
} // namespace

std::unique_ptr<FFT::Instance> OouraFFT::create (int order)
{
    return std::make_unique<OouraFFT> (order);
}

void OouraFFT::performRealOnlyForwardTransform (float* a) const noexcept
{
    if (order <= 0)
        return;

    const int n = 1 << order;
    if (n >= 4)
        complexTransform<true> (a, n);
    if (n > 4)
        realProcess<true> (a, n);

    const float sum = a[0] + a[1];
    const float difference = a[0] - a[1];
    a[0] = sum;
    a[1] = 0.0f;
    a[n] = difference;
    a[n + 1] = 0.0f;

    // The package's sine terms carry the opposite sign; flip them and mirror the
    // conjugates into the upper half.
    for (int k = 1; k < n / 2; ++k)
    {
        const float re = a[2 * k];
        const float packageIm = a[2 * k + 1];
        a[2 * k + 1] = -packageIm;
        a[2 * (n - k)] = re;
        a[2 * (n - k) + 1] = packageIm;
    }
}

void OouraFFT::performRealOnlyInverseTransform (float* a) const noexcept
{
    if (order <= 0)
        return;

    const int n = 1 << order;
    for (int k = 1; k < n / 2; ++k)
        a[2 * k + 1] = -a[2 * k + 1];

    // Back to the packed pair whose sum is DC and difference is Nyquist; the
    // imaginary parts of both are dropped here.
    const float dc = a[0];
    const float nyquist = a[n];
    a[1] = (dc - nyquist) * 0.5f;
    a[0] = dc - a[1];

    if (n > 4)
        realProcess<false> (a, n);
    if (n >= 4)
        complexTransform<false> (a, n);

    const float scale = 2.0f / static_cast<float> (n);
    for (int i = 0; i < n; ++i)
        a[i] *= scale;
}
} // namespace rilk
