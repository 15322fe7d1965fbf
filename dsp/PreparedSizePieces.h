#pragma once

#include <algorithm>

namespace rilk
{
// Work buffers hold one prepared block; a longer host block is taken in pieces of
// that size, each handed over as (start, length). Nothing runs for a size of 0.
template <typename Piece>
inline __attribute__ ((always_inline)) void forEachPreparedSizePiece (int numSamples, int pieceSize, Piece&& piece)
{
    for (int start = 0; pieceSize > 0 && start < numSamples; start += pieceSize)
        piece (start, std::min (pieceSize, numSamples - start));
}
} // namespace rilk
