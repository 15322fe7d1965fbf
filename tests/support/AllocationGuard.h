#pragma once

#include <cstddef>

namespace aurelo::test
{
// Counts heap allocations and frees made by the current thread while armed.
// The test executable replaces the global operator new/delete, so anything that
// allocates through them (containers, strings, the framework) is seen.
class AllocationGuard
{
public:
    AllocationGuard();   // arms the guard for this thread
    ~AllocationGuard();  // disarms it and fails the running test on any allocation

    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;

    // Allocations and frees seen on this thread since the guard was armed.
    std::size_t count() const;

    // Disarms early without failing; returns the count.
    std::size_t release();

private:
    bool armed = true;
    bool previouslyArmed = false;
    std::size_t startCount = 0;
};
} // namespace aurelo::test
