#pragma once

#include <string>

namespace brumo
{
// The framework's XML parser is lenient where a preset reader must not be: it accepts
// a closing tag cut off at the end of a file and ignores anything after the root
// element. It also recurses once per nesting level and expands entities declared in a
// document type definition without bound, and it never returns from some processing
// instructions inside an element; and what it builds costs time quadratic in the
// attributes of an element. So the outline of the markup (one root, matching and
// complete closing tags, no declarations, and depth, elements, children and
// attributes per element within StateTreeLimits) is checked before the parser sees the
// text.
bool hasWellFormedOutline (const std::string& text);
} // namespace brumo
