#pragma once

#include <string>

namespace brumo
{
// The framework's XML parser is lenient where a preset reader must not be: it accepts
// a closing tag cut off at the end of a file and ignores anything after the root
// element. It also recurses once per nesting level and expands entities declared in a
// document type definition without bound, and it never returns from some processing
// instructions inside an element; and each name it meets enters the framework's pool
// of names, an insertion costing time in proportion to the names already there. So
// the outline of the markup (one root, matching and complete closing tags, no
// declarations, and levels, elements, children and attributes per element within
// StateTreeLimits) is checked before the parser sees the text.
bool hasWellFormedOutline (const std::string& text);
} // namespace brumo
