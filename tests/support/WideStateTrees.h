#pragma once

#include "engine/parameters/StateTreeLimits.h"
#include "tests/support/SanitizerBuild.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdio>
#include <string>

// Preset files and host states at the limits a reader takes (StateTreeLimits), for the
// tests that check each limit and the benchmark that times the worst of them.
namespace aurelo::test
{
namespace limits = brumo::StateTreeLimits;

// The bound of a bounded child that reads many names new to the framework's pool: far
// more than the few seconds the reading takes, far less than a pool that grows with
// every file or state costs; the sanitizer builds run it some ten times slower.
#ifdef AURELO_TEST_SANITIZED
inline constexpr int newNamesBoundSeconds = 300;
#else
inline constexpr int newNamesBoundSeconds = 30;
#endif

// A name of its own for every index, as long as a typical parameter id.
inline std::string distinctName (const char* stem, int index)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%s%06d", stem, index);
    return text;
}

// `count` attributes with names of their own, each value `value`.
inline std::string xmlAttributes (int count, const char* stem, const std::string& value = "1")
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " " + distinctName (stem, i) + "=\"" + value + "\"";
    return text;
}

// A preset file: a root named "Wide" with extra attributes and a body, whose first
// entry sets drive to 0.25.
inline std::string presetFileText (const std::string& rootAttributes, const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AureloValueTree name=\"Wide\"" + rootAttributes
           + ">\n<PARAM id=\"drive\" value=\"0.25\"/>\n" + body + "</AureloValueTree>\n";
}

// The costliest preset file the reader takes: every element there may be, each with
// every attribute it may carry, all names distinct (each new name costs the framework
// a search of the ones before it), the values padded to fill nearly `bytes`. The root
// holds all the children it may; the last of them holds the remaining elements.
inline std::string widestPresetFileText (std::size_t bytes = std::size_t { 1 } << 20)
{
    const int children = limits::maximumChildrenPerElement;
    const int grandchildren = limits::maximumElements - 1 - children;
    const int attributes = limits::maximumPropertiesPerElement;

    // An attribute takes 11 bytes besides its value; the tags take less than 32 KiB.
    const auto perAttribute = (bytes - 32768) / static_cast<std::size_t> (limits::maximumElements * attributes);
    const std::string value (perAttribute - 12, '0');

    int named = 0;
    const auto entry = [&] (const std::string& inner) {
        const auto id = distinctName ("retired", named);
        auto text = "<PARAM id=\"" + id + "\" value=\"0." + value + "\"";
        for (int i = 2; i < attributes; ++i)
            text += " " + distinctName ("a", named * attributes + i) + "=\"" + value + "\"";
        ++named;
        return text + (inner.empty() ? "/>\n" : ">\n" + inner + "</PARAM>\n");
    };

    std::string deep;
    for (int i = 0; i < grandchildren; ++i)
        deep += entry ({});

    std::string body;
    for (int i = 1; i < children - 1; ++i)
        body += entry ({});
    body += entry (deep);

    return presetFileText (xmlAttributes (attributes - 1, "r", value), body);
}

// The bytes of `tree` in the framework's binary stream format.
inline juce::MemoryBlock streamOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    return stream.getMemoryBlock();
}

// `count` properties with names of their own on `tree`.
inline void addProperties (juce::ValueTree& tree, int count, const char* stem, const juce::var& value = 1)
{
    for (int i = 0; i < count; ++i)
        tree.setProperty (juce::Identifier (distinctName (stem, i)), value, nullptr);
}

// The costliest host state the check takes, built as the preset file above: every
// element, every property, all names distinct, the values padded to fill `bytes`.
inline juce::MemoryBlock widestStateStream (std::size_t bytes = limits::maximumStateSize)
{
    const int children = limits::maximumChildrenPerElement;
    const int grandchildren = limits::maximumElements - 1 - children;
    const int properties = limits::maximumPropertiesPerElement;

    // A property takes 12 bytes besides its value's text; the elements less than 32 KiB.
    const auto perProperty = (bytes - 32768) / static_cast<std::size_t> (limits::maximumElements * properties);
    const juce::String value = juce::String::repeatedString ("0", static_cast<int> (perProperty - 12));

    int named = 0;
    const auto element = [&] (const juce::Identifier& type) {
        juce::ValueTree tree (type);
        for (int i = 0; i < properties; ++i)
            tree.setProperty (juce::Identifier (distinctName ("p", named * properties + i)), value, nullptr);
        ++named;
        return tree;
    };

    auto root = element ("AureloValueTree");
    for (int i = 0; i < children; ++i)
        root.appendChild (element ("PARAM"), nullptr);
    auto last = root.getChild (children - 1);
    for (int i = 0; i < grandchildren; ++i)
        last.appendChild (element ("PARAM"), nullptr);

    return streamOf (root);
}
} // namespace aurelo::test
