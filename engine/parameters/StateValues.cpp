#include "engine/parameters/StateValues.h"

#include <cmath>
#include <limits>

namespace brumo
{
bool holdsOnlyFiniteValues (const juce::ValueTree& state)
{
    static const juce::Identifier value { "value" };

    for (const auto& child : state)
    {
        if (! child.hasProperty (value))
            continue;

        // Read as the value tree state reads it, but in double precision, so values
        // beyond the float range are caught before they turn into infinities.
        const auto number = static_cast<double> (child.getProperty (value));
        if (! std::isfinite (number) || std::abs (number) > std::numeric_limits<float>::max())
            return false;
    }
    return true;
}
} // namespace brumo
