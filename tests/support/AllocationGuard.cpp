/*
 * Replaces the global operator new and delete forms below with versions that allocate through
 * malloc, aligned_alloc and free, and that bump a per-thread counter of events while the thread's
 * guard flag is set. An AllocationGuard sets that flag when it is built and remembers the flag and
 * counter it found. count() is the counter's growth since then. release() or the destructor puts
 * the earlier flag back, so nested guards leave an outer one armed.
 */
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
// Per thread, so allocations on other threads never reach a guard.
thread_local bool guardArmed = false;
thread_local std::size_t guardedEvents = 0;

void noteEvent() noexcept
{
    if (guardArmed)
        ++guardedEvents;
}

void* allocate (std::size_t size)
{
    noteEvent();
    // Mapping a zero size to one byte keeps new(0) non-null, since malloc(0) may return null and
    // would then throw.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteEvent();
    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc needs a size that is a multiple of the alignment: size 10 with alignment 64
    // gives (10 + 63) / 64 * 64 = 64.
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (void* p = std::aligned_alloc (align, rounded))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    // Deleting null is not counted.
    if (p != nullptr)
    {
        noteEvent();
        std::free (p);
    }
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn bad_alloc into a null return.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

namespace aurelo::test
{
// previouslyArmed keeps an outer guard's state so that it can be restored.
AllocationGuard::AllocationGuard()
    : previouslyArmed (guardArmed), startCount (guardedEvents)
{
    guardArmed = true;
}

AllocationGuard::~AllocationGuard()
{
    if (armed)
    {
        // Disarms before reporting, so the failure message's own allocations are not counted
        // against this guard.
        const auto n = release();
        if (n != 0)
            ADD_FAILURE() << n << " heap allocation(s) or free(s) on a real-time thread";
    }
}

// The counter is never reset, so each guard measures from its own starting value.
std::size_t AllocationGuard::count() const { return guardedEvents - startCount; }

std::size_t AllocationGuard::release()
{
    const auto n = count();
    if (armed)
    {
        // Restores rather than clears the flag, so an inner guard ending keeps an outer one
        // counting.
        guardArmed = previouslyArmed;
        armed = false;
    }
    return n;
}
} // namespace aurelo::test
