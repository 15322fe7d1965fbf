#pragma once

#include <cstddef>
#include <memory>

namespace rilk
{
// A fixed number of equally long spectra in one aligned block, each starting on a
// cache line of its own. The convolution's multiply-accumulate streams every stored
// spectrum once per block and is bound by memory, so they sit back to back (no
// per-spectrum allocations, no unused room between them) and a large set asks the
// system for huge pages, which saves the page-table walks of a long stream.
// Allocates only in the constructor; the contents start at zero.
class ConvolutionSpectra
{
public:
    ConvolutionSpectra() = default;
    ConvolutionSpectra (size_t count, size_t length);

    float* operator[] (size_t index) noexcept { return storage.get() + index * stride; }
    const float* operator[] (size_t index) const noexcept { return storage.get() + index * stride; }

    size_t size() const noexcept { return count; }
    size_t getStride() const noexcept { return stride; }

    void clear() noexcept;

private:
    struct Release
    {
        void operator() (float* memory) const noexcept;
    };

    std::unique_ptr<float, Release> storage;
    size_t count = 0;
    size_t stride = 0;
};
} // namespace rilk
