#pragma once

#include <cstddef>

namespace brumo
{
// How wide, deep and large a state tree may be, in a host state or a preset file, for
// a reader to take it. Aurelo writes a root with at most three properties (a preset's
// name, artist and category) and a PARAM child with an "id" and a "value" for each of
// its 30 parameters and for each retired id a preset file brought along (a preset
// keeps 64 entries at most); the limits leave several times that room. They are checked on the bytes, before the
// framework builds anything: its property sets and its pool of names insert by a
// linear search, so building a tree with many more properties or names costs time
// quadratic in their number.
namespace StateTreeLimits
{
inline constexpr int maximumPropertiesPerElement = 32;  // attributes, in a preset file
inline constexpr int maximumChildrenPerElement = 512;
inline constexpr int maximumElements = 1024;  // the root and everything below it

// Levels of elements, the root's included; Aurelo writes two.
inline constexpr int maximumPresetFileLevels = 16;
inline constexpr int maximumStateLevels = 65;

// A host state as Aurelo writes it is a few kilobytes (some 50 with the longest names
// and texts a preset can bring).
inline constexpr std::size_t maximumStateSize = std::size_t { 1 } << 20;
} // namespace StateTreeLimits
} // namespace brumo
