#pragma once

#include "dsp/FFT.h"
#include "dsp/StockhamPlan.h"

#include <vector>

namespace rilk
{
// Real FFT for 64 to 65536 points: a complex Stockham transform of half the size
// (radix-4 passes that sort themselves, no bit reversal) between the two halves of
// the caller's 2N-float buffer, with the real-signal split and merge around it.
// Twiddles are tabulated once per instance from double-precision sines and cosines.
// Vector kernels run eight lanes wide where the processor has AVX2 and four lanes
// otherwise; both give the same bits. Holds no mutable state.
class StockhamFFT final : public FFT::Instance
{
public:
    static constexpr int priority = 3;
    static constexpr int minimumOrder = 6;
    static constexpr int maximumOrder = 16;

    // Orders outside [minimumOrder, maximumOrder] are left to other engines.
    static std::unique_ptr<FFT::Instance> create (int order);

    // useWideKernels selects the AVX2 kernels; it is ignored without AVX2.
    StockhamFFT (int order, bool useWideKernels);

    // The plan points into this instance's own tables, so it is neither copied nor moved.
    StockhamFFT (const StockhamFFT&) = delete;
    StockhamFFT& operator= (const StockhamFFT&) = delete;

    static bool wideKernelsAvailable() noexcept;

    void performRealOnlyForwardTransform (float* data) const noexcept override;
    void performRealOnlyInverseTransform (float* data) const noexcept override;
    void performRealForwardToSplitSpectrum (float* data, int order) const noexcept override;
    void performRealInverseFromSplitSpectrum (float* data, int order) const noexcept override;

private:
    int size;
    bool wide;
    std::vector<float> tables;
    std::vector<stockham::Stage> stages;
    stockham::Plan plan;
};
} // namespace rilk
