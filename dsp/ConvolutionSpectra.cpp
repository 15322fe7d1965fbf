#include "dsp/ConvolutionSpectra.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(__linux__)
 #include <sys/mman.h>
#endif

namespace rilk
{
namespace
{
constexpr size_t cacheLine = 64;
constexpr size_t hugePage = size_t { 2 } << 20;
// Below this a set stays in the caches or is too short to gain from huge pages.
constexpr size_t hugePageThreshold = size_t { 1 } << 20;

size_t roundUp (size_t value, size_t multiple) { return (value + multiple - 1) / multiple * multiple; }
} // namespace

ConvolutionSpectra::ConvolutionSpectra (size_t countToUse, size_t length)
    : count (countToUse),
      stride (roundUp (std::max<size_t> (length, 1), cacheLine / sizeof (float)))
{
    const size_t bytes = std::max<size_t> (count, 1) * stride * sizeof (float);
    const bool huge = bytes >= hugePageThreshold;
    const size_t alignment = huge ? hugePage : cacheLine;
    const size_t allocated = roundUp (bytes, alignment);

    void* memory = nullptr;
    if (posix_memalign (&memory, alignment, allocated) != 0)
        throw std::bad_alloc();

#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only advice: where the system refuses, the memory works as it is.
    if (huge)
        madvise (memory, allocated, MADV_HUGEPAGE);
#endif

    storage.reset (static_cast<float*> (memory));
    clear();
}

void ConvolutionSpectra::clear() noexcept
{
    if (storage != nullptr)
        std::fill (storage.get(), storage.get() + std::max<size_t> (count, 1) * stride, 0.0f);
}

void ConvolutionSpectra::Release::operator() (float* memory) const noexcept { std::free (memory); }
} // namespace rilk
