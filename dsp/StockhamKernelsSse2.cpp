// The Stockham kernels at 4 lanes.
#include "dsp/StockhamPlan.h"

#include <utility>

namespace rilk::stockham::sse2
{
namespace
{
constexpr int W = 4;
typedef float vf __attribute__ ((vector_size (16)));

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
} // namespace rilk::stockham::sse2
