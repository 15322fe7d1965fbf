#pragma once

// Defines AURELO_TEST_SANITIZED in builds under AddressSanitizer, ThreadSanitizer or
// MemorySanitizer: they reserve terabytes of address space up front and keep their
// own heap, so address-space limits and heap measurements do not hold there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define AURELO_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define AURELO_TEST_SANITIZED 1
#endif
#endif
