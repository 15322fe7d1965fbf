#pragma once

#include <type_traits>
#include <utility>

namespace rilk
{
namespace detail
{
template <int First, typename Body, int... Offsets>
inline __attribute__ ((always_inline)) void withCompileTimeCount (int count, Body& body, std::integer_sequence<int, Offsets...>)
{
    (void) ((count == First + Offsets ? (body (std::integral_constant<int, First + Offsets> {}), true) : false) || ...);
}
} // namespace detail

// Calls body (std::integral_constant<int, count> {}) for a run-time count in [Min, Max],
// so that kernels can size their registers and unroll for that count; does nothing
// for a count outside.
template <int Min, int Max, typename Body>
inline __attribute__ ((always_inline)) void withCompileTimeCount (int count, Body&& body)
{
    static_assert (Min <= Max);
    detail::withCompileTimeCount<Min> (count, body, std::make_integer_sequence<int, Max - Min + 1> {});
}
} // namespace rilk
