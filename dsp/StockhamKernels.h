// Kernels of the Stockham real FFT, written once for any vector width. The including
// translation unit defines, inside its own namespace, `constexpr int W` (lanes) and
// `vf` (a GCC vector of W floats); every lane performs the same scalar operations in
// the same order, so every width gives the same bits.
//
// Split complex buffers: real parts at [0, m), imaginary parts at [m, 2m).

inline vf load (const float* p) noexcept
{
    vf v;
    __builtin_memcpy (&v, p, sizeof (vf));
    return v;
}

inline void store (float* p, vf v) noexcept
{
    __builtin_memcpy (p, &v, sizeof (vf));
}

inline vf broadcast (float x) noexcept
{
    return vf {} + x;
}

template <typename V>
inline V reversed (V v) noexcept
{
    if constexpr (sizeof (V) == 32)
        return __builtin_shufflevector (v, v, 7, 6, 5, 4, 3, 2, 1, 0);
    else
        return __builtin_shufflevector (v, v, 3, 2, 1, 0);
}

// W complex values stored as (re, im) pairs from p: split into a real and an imaginary vector.
template <typename V = vf>
inline void loadPairs (const float* p, V& re, V& im) noexcept
{
    const V a = load (p), b = load (p + W);
    if constexpr (sizeof (V) == 32)
    {
        re = __builtin_shufflevector (a, b, 0, 2, 4, 6, 8, 10, 12, 14);
        im = __builtin_shufflevector (a, b, 1, 3, 5, 7, 9, 11, 13, 15);
    }
    else
    {
        re = __builtin_shufflevector (a, b, 0, 2, 4, 6);
        im = __builtin_shufflevector (a, b, 1, 3, 5, 7);
    }
}

template <typename V = vf>
inline void storePairs (float* p, V re, V im) noexcept
{
    if constexpr (sizeof (V) == 32)
    {
        store (p, __builtin_shufflevector (re, im, 0, 8, 1, 9, 2, 10, 3, 11));
        store (p + W, __builtin_shufflevector (re, im, 4, 12, 5, 13, 6, 14, 7, 15));
    }
    else
    {
        store (p, __builtin_shufflevector (re, im, 0, 4, 1, 5));
        store (p + W, __builtin_shufflevector (re, im, 2, 6, 3, 7));
    }
}

// One radix-4 butterfly on any type (vector or float) with the twiddles of outputs 1..3.
// Forward: y1 = w1 (a - c - i (b - d)), y2 = w2 (a + c - b - d), y3 = w3 (a - c + i (b - d));
// the inverse uses +i / -i swapped and conjugated twiddles.
template <bool inverse, typename T>
inline void butterfly4 (T ar, T ai, T br, T bi, T cr, T ci, T dr, T di,
                        T w1r, T w1i, T w2r, T w2i, T w3r, T w3i,
                        T& y0r, T& y0i, T& y1r, T& y1i, T& y2r, T& y2i, T& y3r, T& y3i) noexcept
{
    const T apcR = ar + cr, apcI = ai + ci;
    const T amcR = ar - cr, amcI = ai - ci;
    const T bpdR = br + dr, bpdI = bi + di;
    const T bmdR = br - dr, bmdI = bi - di;

    y0r = apcR + bpdR;
    y0i = apcI + bpdI;

    // -i (b - d) = (bmdI, -bmdR); +i (b - d) = (-bmdI, bmdR).
    const T u1r = inverse ? amcR - bmdI : amcR + bmdI;
    const T u1i = inverse ? amcI + bmdR : amcI - bmdR;
    const T u3r = inverse ? amcR + bmdI : amcR - bmdI;
    const T u3i = inverse ? amcI - bmdR : amcI + bmdR;
    const T u2r = apcR - bpdR, u2i = apcI - bpdI;

    // w z, with w conjugated for the inverse.
    if constexpr (inverse)
    {
        y1r = w1r * u1r + w1i * u1i;
        y1i = w1r * u1i - w1i * u1r;
        y2r = w2r * u2r + w2i * u2i;
        y2i = w2r * u2i - w2i * u2r;
        y3r = w3r * u3r + w3i * u3i;
        y3i = w3r * u3i - w3i * u3r;
    }
    else
    {
        y1r = w1r * u1r - w1i * u1i;
        y1i = w1r * u1i + w1i * u1r;
        y2r = w2r * u2r - w2i * u2i;
        y2i = w2r * u2i + w2i * u2r;
        y3r = w3r * u3r - w3i * u3i;
        y3i = w3r * u3i + w3i * u3r;
    }
}

// Stockham radix-4 pass over m points: stage length n, stride s (n * s = m):
// y[q + s (4p + k)] = w^(kp) * (k-th output of the 4-point transform of x[q + s (p + j n/4)]).
// Vectorised along q; needs s >= W.
template <bool inverse, bool pairsOut = false>
void radix4Strided (const float* x, float* y, int m, int n, int s, const Twiddles& w1, const Twiddles& w2, const Twiddles& w3) noexcept
{
    const int quarter = n / 4;
    const float* xr = x;
    const float* xi = x + m;
    float* yr = y;
    float* yi = y + m;

    for (int p = 0; p < quarter; ++p)
    {
        const vf w1r = broadcast (w1.re[p]), w1i = broadcast (w1.im[p]);
        const vf w2r = broadcast (w2.re[p]), w2i = broadcast (w2.im[p]);
        const vf w3r = broadcast (w3.re[p]), w3i = broadcast (w3.im[p]);
        const int in0 = s * p, in1 = s * (p + quarter), in2 = s * (p + 2 * quarter), in3 = s * (p + 3 * quarter);
        const int out = s * 4 * p;

        for (int q = 0; q < s; q += W)
        {
            vf y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i;
            butterfly4<inverse> (load (xr + in0 + q), load (xi + in0 + q), load (xr + in1 + q), load (xi + in1 + q),
                                 load (xr + in2 + q), load (xi + in2 + q), load (xr + in3 + q), load (xi + in3 + q),
                                 w1r, w1i, w2r, w2i, w3r, w3i, y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i);
            if constexpr (pairsOut)
            {
                // The last pass writes (re, im) pairs: the real signal of the inverse.
                storePairs (y + 2 * (out + q), y0r, y0i);
                storePairs (y + 2 * (out + s + q), y1r, y1i);
                storePairs (y + 2 * (out + 2 * s + q), y2r, y2i);
                storePairs (y + 2 * (out + 3 * s + q), y3r, y3i);
            }
            else
            {
                store (yr + out + q, y0r);
                store (yi + out + q, y0i);
                store (yr + out + s + q, y1r);
                store (yi + out + s + q, y1i);
                store (yr + out + 2 * s + q, y2r);
                store (yi + out + 2 * s + q, y2i);
                store (yr + out + 3 * s + q, y3r);
                store (yi + out + 3 * s + q, y3i);
            }
        }
    }
}

// Four vectors y0..y3 (lane j = butterfly p + j) stored as y[4 (p + j) + k].
template <typename V>
inline void storeInterleaved4 (float* out, V y0, V y1, V y2, V y3) noexcept
{
    if constexpr (sizeof (V) == 32)
    {
        const V t0 = __builtin_shufflevector (y0, y1, 0, 8, 1, 9, 4, 12, 5, 13);
        const V t1 = __builtin_shufflevector (y2, y3, 0, 8, 1, 9, 4, 12, 5, 13);
        const V t2 = __builtin_shufflevector (y0, y1, 2, 10, 3, 11, 6, 14, 7, 15);
        const V t3 = __builtin_shufflevector (y2, y3, 2, 10, 3, 11, 6, 14, 7, 15);
        store (out, __builtin_shufflevector (t0, t1, 0, 1, 8, 9, 2, 3, 10, 11));
        store (out + 8, __builtin_shufflevector (t2, t3, 0, 1, 8, 9, 2, 3, 10, 11));
        store (out + 16, __builtin_shufflevector (t0, t1, 4, 5, 12, 13, 6, 7, 14, 15));
        store (out + 24, __builtin_shufflevector (t2, t3, 4, 5, 12, 13, 6, 7, 14, 15));
    }
    else
    {
        const V t0 = __builtin_shufflevector (y0, y1, 0, 4, 1, 5);
        const V t1 = __builtin_shufflevector (y2, y3, 0, 4, 1, 5);
        const V t2 = __builtin_shufflevector (y0, y1, 2, 6, 3, 7);
        const V t3 = __builtin_shufflevector (y2, y3, 2, 6, 3, 7);
        store (out, __builtin_shufflevector (t0, t1, 0, 1, 4, 5));
        store (out + 4, __builtin_shufflevector (t0, t1, 2, 3, 6, 7));
        store (out + 8, __builtin_shufflevector (t2, t3, 0, 1, 4, 5));
        store (out + 12, __builtin_shufflevector (t2, t3, 2, 3, 6, 7));
    }
}

// The first pass (stride 1): vectorised along p, outputs transposed into place. With
// pairsIn the input is (re, im) pairs: the real signal of the forward transform.
template <bool inverse, bool pairsIn = false>
void radix4First (const float* x, float* y, int m, const Twiddles& w1, const Twiddles& w2, const Twiddles& w3) noexcept
{
    const int quarter = m / 4;
    const float* xr = x;
    const float* xi = x + m;
    float* yr = y;
    float* yi = y + m;

    for (int p = 0; p < quarter; p += W)
    {
        vf ar, ai, br, bi, cr, ci, dr, di;
        if constexpr (pairsIn)
        {
            loadPairs (x + 2 * p, ar, ai);
            loadPairs (x + 2 * (p + quarter), br, bi);
            loadPairs (x + 2 * (p + 2 * quarter), cr, ci);
            loadPairs (x + 2 * (p + 3 * quarter), dr, di);
        }
        else
        {
            ar = load (xr + p);
            ai = load (xi + p);
            br = load (xr + p + quarter);
            bi = load (xi + p + quarter);
            cr = load (xr + p + 2 * quarter);
            ci = load (xi + p + 2 * quarter);
            dr = load (xr + p + 3 * quarter);
            di = load (xi + p + 3 * quarter);
        }

        vf y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i;
        butterfly4<inverse> (ar, ai, br, bi, cr, ci, dr, di, load (w1.re + p), load (w1.im + p), load (w2.re + p),
                             load (w2.im + p), load (w3.re + p), load (w3.im + p), y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i);
        storeInterleaved4 (yr + 4 * p, y0r, y1r, y2r, y3r);
        storeInterleaved4 (yi + 4 * p, y0i, y1i, y2i, y3i);
    }
}

// Stride 4 with eight lanes: lanes 0-3 are q = 0..3 of butterfly p, lanes 4-7 of p + 1.
template <bool inverse, int L = W>
void radix4StrideFour (const float* x, float* y, int m, const Twiddles& w1, const Twiddles& w2, const Twiddles& w3) noexcept
{
    static_assert (L == 8);
    const int n = m / 4;
    const int quarter = n / 4;
    const float* xr = x;
    const float* xi = x + m;
    float* yr = y;
    float* yi = y + m;

    const auto pair = [] (const float* table, int p) {
        const float a = table[p], b = table[p + 1];
        return __builtin_shufflevector (broadcast (a), broadcast (b), 0, 0, 0, 0, L, L, L, L);
    };

    for (int p = 0; p < quarter; p += 2)
    {
        vf y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i;
        const int in0 = 4 * p, in1 = 4 * (p + quarter), in2 = 4 * (p + 2 * quarter), in3 = 4 * (p + 3 * quarter);
        butterfly4<inverse> (load (xr + in0), load (xi + in0), load (xr + in1), load (xi + in1), load (xr + in2), load (xi + in2),
                             load (xr + in3), load (xi + in3), pair (w1.re, p), pair (w1.im, p), pair (w2.re, p), pair (w2.im, p),
                             pair (w3.re, p), pair (w3.im, p), y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i);

        // Butterfly p writes y[16p + 4k + q], butterfly p + 1 sixteen floats further on.
        // Generic, so that its eight-lane shuffles are only checked where L is 8.
        const auto put = [] (float* out, auto a0, auto a1, auto a2, auto a3) {
            store (out, __builtin_shufflevector (a0, a1, 0, 1, 2, 3, L, L + 1, L + 2, L + 3));
            store (out + 8, __builtin_shufflevector (a2, a3, 0, 1, 2, 3, L, L + 1, L + 2, L + 3));
            store (out + 16, __builtin_shufflevector (a0, a1, 4, 5, 6, 7, L + 4, L + 5, L + 6, L + 7));
            store (out + 24, __builtin_shufflevector (a2, a3, 4, 5, 6, 7, L + 4, L + 5, L + 6, L + 7));
        };
        put (yr + 16 * p, y0r, y1r, y2r, y3r);
        put (yi + 16 * p, y0i, y1i, y2i, y3i);
    }
}

// The last pass when log2 m is odd: 2-point transforms at stride m / 2.
template <bool pairsOut = false>
inline void radix2Last (const float* x, float* y, int m) noexcept
{
    const int half = m / 2;
    for (int q = 0; q < half; q += W)
    {
        const vf ar = load (x + q), br = load (x + q + half);
        const vf ai = load (x + m + q), bi = load (x + m + q + half);
        if constexpr (pairsOut)
        {
            storePairs (y + 2 * q, ar + br, ai + bi);
            storePairs (y + 2 * (q + half), ar - br, ai - bi);
        }
        else
        {
            store (y + q, ar + br);
            store (y + q + half, ar - br);
            store (y + m + q, ai + bi);
            store (y + m + q + half, ai - bi);
        }
    }
}

// Forward real post-processing of bins k and m - k, with (wr, wi) = e^(-2 pi i k / 2m):
// E = (Z[k] + conj Z[m-k]) / 2, O = -i (Z[k] - conj Z[m-k]) / 2,
// X[k] = E + w O, X[m-k] = conj (E - w O).
template <typename T>
inline void realForwardPair (T ar, T ai, T br, T bi, T wr, T wi, T half, T& xkr, T& xki, T& xjr, T& xji) noexcept
{
    const T er = half * (ar + br), ei = half * (ai - bi);
    const T or_ = half * (ai + bi), oi = half * (br - ar);
    const T tr = wr * or_ - wi * oi, ti = wr * oi + wi * or_;
    xkr = er + tr;
    xki = ei + ti;
    xjr = er - tr;
    xji = ti - ei;
}

// Inverse pre-processing of bins k and m - k with the 1 / 2m scale folded in:
// E = (X[k] + conj X[m-k]) s, O = conj w (X[k] - conj X[m-k]) s,
// Z[k] = E + i O, Z[m-k] = conj E + i conj O.
template <typename T>
inline void realInversePair (T ar, T ai, T br, T bi, T wr, T wi, T scale, T& zkr, T& zki, T& zjr, T& zji) noexcept
{
    const T er = scale * (ar + br), ei = scale * (ai - bi);
    const T dr = scale * (ar - br), di = scale * (ai + bi);
    const T or_ = wr * dr + wi * di, oi = wr * di - wi * dr;
    zkr = er - oi;
    zki = ei + or_;
    zjr = er + oi;
    zji = or_ - ei;
}

// z (split, m points, in `z`) to the half spectrum X[0..m] in split layout at `out`:
// real parts out[0..m), imaginary parts out[m..2m), Nyquist real part out[2m].
// `out` may be `z` itself, or the buffer just below it (then out[2m] is z[0]'s real part,
// which is read first).
inline void realForwardPost (const float* z, float* out, int m, const Twiddles& w) noexcept
{
    const float z0r = z[0], z0i = z[m];
    const float zhr = z[m / 2], zhi = z[m + m / 2];
    const int half = m / 2;
    const vf halfV = broadcast (0.5f);

    int k = 1;
    for (; k + W <= half; k += W)
    {
        const int j = m - k - (W - 1); // lowest index of the mirrored chunk
        vf xkr, xki, xjr, xji;
        realForwardPair (load (z + k), load (z + m + k), reversed (load (z + j)), reversed (load (z + m + j)), load (w.re + k),
                         load (w.im + k), halfV, xkr, xki, xjr, xji);
        store (out + k, xkr);
        store (out + m + k, xki);
        store (out + j, reversed (xjr));
        store (out + m + j, reversed (xji));
    }
    for (; k < half; ++k)
    {
        const int j = m - k;
        float xkr, xki, xjr, xji;
        realForwardPair (z[k], z[m + k], z[j], z[m + j], w.re[k], w.im[k], 0.5f, xkr, xki, xjr, xji);
        out[k] = xkr;
        out[m + k] = xki;
        out[j] = xjr;
        out[m + j] = xji;
    }

    out[half] = zhr;
    out[m + half] = -zhi;
    out[0] = z0r + z0i;
    out[m] = 0.0f;
    out[2 * m] = z0r - z0i;
}

// The inverse of realForwardPost: half spectrum (split, Nyquist at [2m]) at `x` to the
// split complex z at `z`, scaled by 1 / 2m. `z` must be `x` or start at x + 2m.
inline void realInversePre (const float* x, float* z, int m, const Twiddles& w) noexcept
{
    const float scale = 1.0f / static_cast<float> (2 * m);
    const float dc = x[0], nyquist = x[2 * m];
    const int half = m / 2;
    const float hr = x[half], hi = x[m + half];
    const vf scaleV = broadcast (scale);

    int k = 1;
    for (; k + W <= half; k += W)
    {
        const int j = m - k - (W - 1);
        vf zkr, zki, zjr, zji;
        realInversePair (load (x + k), load (x + m + k), reversed (load (x + j)), reversed (load (x + m + j)), load (w.re + k),
                         load (w.im + k), scaleV, zkr, zki, zjr, zji);
        store (z + k, zkr);
        store (z + m + k, zki);
        store (z + j, reversed (zjr));
        store (z + m + j, reversed (zji));
    }
    for (; k < half; ++k)
    {
        const int j = m - k;
        float zkr, zki, zjr, zji;
        realInversePair (x[k], x[m + k], x[j], x[m + j], w.re[k], w.im[k], scale, zkr, zki, zjr, zji);
        z[k] = zkr;
        z[m + k] = zki;
        z[j] = zjr;
        z[m + j] = zji;
    }

    z[half] = 2.0f * scale * hr;
    z[m + half] = -2.0f * scale * hi;
    z[0] = scale * (dc + nyquist);
    z[m] = scale * (dc - nyquist);
}

template <bool inverse, int L = W>
inline void radix4StrideFourIfWide (const float* x, float* y, int m, const Stage& stage) noexcept
{
    if constexpr (L == 8)
        radix4StrideFour<inverse> (x, y, m, stage.w1, stage.w2, stage.w3);
}

// Stockham passes over m split complex points from `from`, ping-ponging with `to`;
// returns the buffer that holds the result (self-sorting: no bit reversal). The first
// pass may read (re, im) pairs and the last may write them.
template <bool inverse, bool pairsIn, bool pairsOut>
inline float* complexTransform (float* from, float* to, const Plan& plan) noexcept
{
    const int m = plan.m;
    int n = m, s = 1;
    for (int i = 0; n >= 4; ++i, n /= 4, s *= 4)
    {
        const Stage& stage = plan.stages[i];
        const bool last = n == 4;
        if (s == 1)
            radix4First<inverse, pairsIn> (from, to, m, stage.w1, stage.w2, stage.w3);
        else if (W == 8 && s == 4)
            radix4StrideFourIfWide<inverse> (from, to, m, stage);
        else if (pairsOut && last)
            radix4Strided<inverse, pairsOut> (from, to, m, n, s, stage.w1, stage.w2, stage.w3);
        else
            radix4Strided<inverse> (from, to, m, n, s, stage.w1, stage.w2, stage.w3);
        std::swap (from, to);
    }
    if (n == 2)
    {
        radix2Last<pairsOut> (from, to, m);
        std::swap (from, to);
    }
    return from;
}

// Real forward transform of 2m samples at data[0, 2m), result as a split half spectrum
// at data[0, 2m] (see realForwardPost); data[2m + 1, 4m) is work space.
inline void forwardTransform (float* data, const Plan& plan) noexcept
{
    const int m = plan.m;
    float* const lower = data;
    float* const upper = data + 2 * m;
    // The samples, read as pairs, are the complex signal z[j] = x[2j] + i x[2j + 1].
    const float* z = complexTransform<false, true, false> (lower, upper, plan);
    realForwardPost (z, lower, m, plan.real);
}

// The inverse: split half spectrum at data[0, 2m] to 2m samples at data[0, 2m).
inline void inverseTransform (float* data, const Plan& plan) noexcept
{
    const int m = plan.m;
    float* const lower = data;
    float* const upper = data + 2 * m;
    // Start where the passes before the last leave their result in the upper half, so the
    // last pass writes the samples, as pairs, into the lower half.
    float* const start = (plan.passes % 2 == 1) ? upper : lower;
    realInversePre (lower, start, m, plan.real);
    complexTransform<true, false, true> (start, start == upper ? lower : upper, plan);
}
