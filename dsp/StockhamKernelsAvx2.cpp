// The Stockham kernels at 8 lanes.
// This file alone is built with AVX2 enabled (and without contracted multiply-adds);
// it runs only where the processor reports AVX2.
#include "dsp/StockhamPlan.h"

#include <utility>

namespace rilk::stockham::avx2
{
namespace
{
constexpr int W = 8;
typedef float vf __attribute__ ((vector_size (32)));

#include "dsp/StockhamKernels.h"
} // namespace

void forward (float* data, const Plan& plan) noexcept
{
    forwardTransform (data, plan);
}

void inverse (float* data, const Plan& plan) noexcept
{
    inverseTransform (data, plan);
}
} // namespace rilk::stockham::avx2
