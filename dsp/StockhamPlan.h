#pragma once

namespace rilk::stockham
{
// Twiddle factors of one table, split into real and imaginary parts.
struct Twiddles
{
    const float* re;
    const float* im;
};

// e^(-2 pi i kp / n) for k = 1, 2, 3 and p < n / 4, one stage of the radix-4 passes.
struct Stage
{
    Twiddles w1, w2, w3;
};

// Everything a transform of 2m real samples needs; the tables belong to the instance.
struct Plan
{
    int m = 0;               // complex points of the inner transform
    int passes = 0;          // Stockham passes (radix 4, and one radix 2 when log2 m is odd)
    const Stage* stages = nullptr;
    Twiddles real {};        // e^(-2 pi i k / 2m), k <= m / 2
};

// The kernels at two vector widths; both give the same bits.
namespace sse2
{
    void forward (float* data, const Plan& plan) noexcept;
    void inverse (float* data, const Plan& plan) noexcept;
} // namespace sse2

namespace avx2
{
    void forward (float* data, const Plan& plan) noexcept;
    void inverse (float* data, const Plan& plan) noexcept;
} // namespace avx2
} // namespace rilk::stockham
