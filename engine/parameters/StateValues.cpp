/*
 * Checks and rewrites state trees before the framework's value tree state reads them.
 * holdsOnlyFiniteValues tests direct children's values, the misread-text pair searches or rewrites
 * values at every depth, and parameterEntriesOf makes a pruned copy.
 */
#include "engine/parameters/StateValues.h"

#include "engine/parameters/NumberReader.h"
#include "engine/parameters/StateTreeNames.h"

#include <cmath>
#include <limits>

namespace brumo
{
namespace
{
// Only text can be misread; numeric vars always pass.
bool isMisreadText (const juce::var& value)
{
    return value.isString() && ! NumberReader::frameworkReadsAlike (value.toString());
}
} // namespace

double numberOf (const juce::var& value)
{
    // Non-text vars use var's own conversion to double.
    return value.isString() ? NumberReader::readLeading (value.toString()) : static_cast<double> (value);
}

bool holdsOnlyFiniteValues (const juce::ValueTree& state)
{
    // Only direct children are checked. For example, "1e39" is a finite double but exceeds the
    // float maximum, so it is rejected.
    for (const auto& child : state)
    {
        if (! child.hasProperty (valueProperty))
            continue;

        // Read as the value tree state reads it, but in double precision, so values
        // beyond the float range are caught before they turn into infinities.
        const auto number = numberOf (child.getProperty (valueProperty));
        if (! std::isfinite (number) || std::abs (number) > std::numeric_limits<float>::max())
            return false;
    }
    return true;
}

bool holdsTextTheFrameworkMisreads (const juce::ValueTree& tree)
{
    // Tests this node's own value before descending.
    if (isMisreadText (tree.getProperty (valueProperty)))
        return true;

    for (const auto& child : tree)
        if (holdsTextTheFrameworkMisreads (child))
            return true;

    return false;
}

void replaceTextTheFrameworkMisreads (juce::ValueTree& tree)
{
    const auto& value = tree.getProperty (valueProperty);
    if (isMisreadText (value))
        tree.setProperty (valueProperty, NumberReader::readLeading (value.toString()), nullptr);

    // The child is a ValueTree handle sharing data with the tree, so changes made through it reach
    // the original.
    for (auto child : tree)
        replaceTextTheFrameworkMisreads (child);
}

juce::ValueTree parameterEntriesOf (const juce::ValueTree& state)
{
    // Properties other than id and value, non-PARAM children and anything below a PARAM child are
    // all dropped.
    juce::ValueTree kept (state.getType());
    kept.copyPropertiesFrom (state, nullptr);

    for (const auto& child : state)
    {
        if (! child.hasType (paramType))
            continue;

        juce::ValueTree entry (paramType);
        for (const auto& name : { idProperty, valueProperty })
            if (child.hasProperty (name))
                entry.setProperty (name, child.getProperty (name), nullptr);
        kept.appendChild (entry, nullptr);
    }
    return kept;
}
} // namespace brumo
