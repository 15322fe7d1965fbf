#pragma once

#include "dsp/FFT.h"

namespace rilk
{
// Split-radix real FFT (Ooura's algorithm, single precision) in the variant that
// needs neither a bit-reversal table nor a twiddle table: twiddle factors come from
// recurrences re-seeded from sin/cos at fixed intervals. Holds no buffers, so one
// instance may transform different buffers on several threads at once.
class OouraFFT final : public FFT::Instance
{
public:
    static constexpr int priority = 2;
    static std::unique_ptr<FFT::Instance> create (int order);

    explicit OouraFFT (int order) noexcept : order (order) {}
    ~OouraFFT() override = default;

    void performRealOnlyForwardTransform (float* data) const noexcept override;
    void performRealOnlyInverseTransform (float* data) const noexcept override;

private:
    int order;
};
} // namespace rilk
