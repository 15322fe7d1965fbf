#pragma once

namespace brumo::iirkernels
{
// Second-order filter kernels on eight-lane vectors, built for AVX2 and never
// contracting a multiply and an add, so that every lane computes exactly what the
// four-lane kernels in IirCascade compute. Call only where available() holds.
//
// Lanes: lane 2k + c is filter k on channel c. The coefficient and state arrays hold
// a whole number of eight-lane vectors (zeros in unused lanes) and are 32-byte
// aligned; the states are updated in place, unsnapped.
struct Lanes
{
    const float *b0, *b1, *b2, *a1, *a2;
    float *s1, *s2;
};

bool available() noexcept;

// 1 ... 8 sections in series, section k running one sample behind section k - 1;
// `right` is null for one channel. `section` holds each lane's section index.
void series (int sections, const Lanes& lanes, const float* section, float* left, float* right, int numSamples) noexcept;
} // namespace brumo::iirkernels
