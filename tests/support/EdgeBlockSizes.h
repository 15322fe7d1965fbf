#pragma once

namespace aurelo::test
{
// Block sizes that reach the edges of the fast paths: one sample, lengths on either
// side of the vector widths, the usual prepared 512 and one short of it, and a block
// far longer than prepared.
inline constexpr int edgeBlockSizes[] { 1, 7, 32, 33, 64, 511, 512, 4096 };
} // namespace aurelo::test
