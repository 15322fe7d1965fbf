// Host states at and just over each limit of what the processor takes: at a limit the
// state is restored, one more property, child, element, level or byte and it is
// ignored like a corrupt one, and the instance keeps working. Restoring stays cheap
// at every limit at once, so the checks run in a bounded child that a quadratic
// reader would overrun.
#include "engine/PluginProcessor.h"
#include "engine/parameters/StateTreeLimits.h"
#include "engine/parameters/ValueTreeStream.h"
#include "tests/fuzz/HostileInput.h"
#include "tests/support/BoundedChild.h"
#include "tests/support/WideStateTrees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
namespace limits = brumo::StateTreeLimits;
using aurelo::test::addProperties;
using aurelo::test::streamOf;

// A state like Aurelo's, named "Wide", whose drive entry sets 0.25.
juce::ValueTree wideState()
{
    juce::ValueTree root ("AureloValueTree");
    root.setProperty ("name", "Wide", nullptr);
    juce::ValueTree drive ("PARAM");
    drive.setProperty ("id", "drive", nullptr);
    drive.setProperty ("value", 0.25, nullptr);
    root.appendChild (drive, nullptr);
    return root;
}

juce::ValueTree withEntries (juce::ValueTree tree, int count)
{
    for (int i = 0; i < count; ++i)
        tree.appendChild (juce::ValueTree ("PARAM"), nullptr);
    return tree;
}

juce::ValueTree withPropertiesOnTheRoot (int count)
{
    auto tree = wideState();
    addProperties (tree, count - 1, "r");
    return tree;
}

juce::ValueTree withPropertiesOnAChild (int count)
{
    auto tree = wideState();
    juce::ValueTree child ("PARAM");
    addProperties (child, count, "c");
    tree.appendChild (child, nullptr);
    return tree;
}

// The root, its children, and below the last of them `below` more.
juce::ValueTree withElements (int below)
{
    auto tree = withEntries (wideState(), limits::maximumChildrenPerElement - 1);
    withEntries (tree.getChild (limits::maximumChildrenPerElement - 1), below);
    return tree;
}

juce::ValueTree withLevels (int levels)
{
    auto tree = wideState();
    auto node = tree.getChild (0);
    for (int i = 2; i < levels; ++i)
    {
        node.appendChild (juce::ValueTree ("PARAM"), nullptr);
        node = node.getChild (0);
    }
    return tree;
}

// A state of exactly `size` bytes, its name padded.
juce::MemoryBlock ofSize (std::size_t size)
{
    auto tree = wideState();
    auto bytes = streamOf (tree);
    for (int round = 0; round < 4 && bytes.getSize() != size; ++round)
    {
        const auto name = tree["name"].toString();
        const auto longer = static_cast<int> (name.length() + static_cast<juce::int64> (size) - static_cast<juce::int64> (bytes.getSize()));
        tree.setProperty ("name", "Wide" + juce::String::repeatedString (" ", longer - 4), nullptr);
        bytes = streamOf (tree);
    }
    return bytes;
}

// What once stalled an instance for seconds: a megabyte state whose root has 198,000
// properties, written out directly (building it as a tree would be as slow).
juce::MemoryBlock stallingState()
{
    const char* const letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    juce::MemoryOutputStream stream;
    stream.writeString ("AureloValueTree");
    stream.writeCompressedInt (198000);
    for (int i = 0; i < 198000; ++i)
    {
        const char name[] = { letters[i % 52], letters[(i / 52) % 62], letters[i / (52 * 62)], 0 };
        stream.writeString (name);
        stream.writeCompressedInt (0);  // no value
    }
    stream.writeCompressedInt (0);  // no children
    return stream.getMemoryBlock();
}

struct Case
{
    const char* what;
    juce::MemoryBlock bytes;
    bool restored;
    bool setsDrive = true;
};

std::vector<Case> cases()
{
    const int properties = limits::maximumPropertiesPerElement;
    const int children = limits::maximumChildrenPerElement;
    const int below = limits::maximumElements - 1 - children;
    const int levels = limits::maximumStateLevels;

    // Its first property gives way to the name.
    const auto widest = aurelo::test::widestStateStream();
    auto root = juce::ValueTree::readFromData (widest.getData(), widest.getSize());
    root.removeProperty (root.getPropertyName (0), nullptr);
    root.setProperty ("name", "Wide", nullptr);

    return {
        { "most properties on the root", streamOf (withPropertiesOnTheRoot (properties)), true },
        { "a property too many on the root", streamOf (withPropertiesOnTheRoot (properties + 1)), false },
        { "most properties on a child", streamOf (withPropertiesOnAChild (properties)), true },
        { "a property too many on a child", streamOf (withPropertiesOnAChild (properties + 1)), false },
        { "most children", streamOf (withEntries (wideState(), children - 1)), true },
        { "a child too many", streamOf (withEntries (wideState(), children)), false },
        { "most elements", streamOf (withElements (below)), true },
        { "an element too many", streamOf (withElements (below + 1)), false },
        { "deepest nesting", streamOf (withLevels (levels)), true },
        { "a level too deep", streamOf (withLevels (levels + 1)), false },
        { "largest size", ofSize (limits::maximumStateSize), true },
        { "a byte too many", ofSize (limits::maximumStateSize + 1), false },
        { "every limit at once", streamOf (root), true, false },
        { "198,000 properties in a megabyte", stallingState(), false },
    };
}

juce::String restoreEveryCase()
{
    juce::String failure;
    brumo::PluginProcessor processor;
    aurelo::fuzz::prepareForChecks (processor);
    auto& state = processor.valueTreeState.state;
    const auto* drive = processor.valueTreeState.getParameter ("drive");
    const auto startState = streamOf (state);

    if (const auto largest = ofSize (limits::maximumStateSize).getSize(); largest != limits::maximumStateSize)
        return "a fixture of " + juce::String (largest) + " bytes";

    for (const auto& c : cases())
    {
        if (c.restored && ! juce::ValueTree::readFromData (c.bytes.getData(), c.bytes.getSize()).isValid())
            return juce::String (c.what) + ": fixture";

        processor.setStateInformation (startState.getData(), static_cast<int> (startState.getSize()));
        const auto before = state.createCopy();

        if (brumo::isReadableValueTreeStream (c.bytes.getData(), c.bytes.getSize()) != c.restored)
            failure << c.what << ": the stream check says " << (c.restored ? "no" : "yes") << "\n";

        processor.setStateInformation (c.bytes.getData(), static_cast<int> (c.bytes.getSize()));
        const bool restored = state["name"].toString().startsWith ("Wide");
        if (restored != c.restored || (! restored && ! state.isEquivalentTo (before)))
            failure << c.what << (c.restored ? ": not restored\n" : ": not ignored\n");
        if (restored && c.setsDrive && std::abs (drive->convertFrom0to1 (drive->getValue()) - 0.25f) > 1.0e-6f)
            failure << c.what << ": drive at " << drive->convertFrom0to1 (drive->getValue()) << "\n";

        if (const auto problem = aurelo::fuzz::checkProcessor (processor); problem.isNotEmpty())
            failure << c.what << ": " << problem << "\n";
    }

    return failure;
}

class StateTreeLimits : public ::testing::Test
{
protected:
    void SetUp() override { aurelo::test::useFreshChildProcesses(); }
};
} // namespace

// A quadratic reader takes seconds over the widest state and minutes over the
// largest that once stalled; every case here takes well under a second (some 20 s
// in the sanitizer builds).
TEST_F (StateTreeLimits, EachLimitIsRestoredAndOneMoreIsIgnored)
{
    EXPECT_EXIT (aurelo::test::runBounded (60, juce::int64 { 1 } << 30, restoreEveryCase), ::testing::ExitedWithCode (0), "");
}

namespace
{
// The framework's stream format written out by hand, so that the test itself puts no
// names in the framework's pool: a root with a "name" of `name`, a drive entry at
// 0.25, and `entries` PARAM children, each with `properties` names found nowhere else.
juce::MemoryBlock stateOfNewNames (const std::string& name, int entries, int properties)
{
    juce::MemoryOutputStream out;
    const auto text = [&out] (const std::string& s) { out.write (s.c_str(), s.size() + 1); };
    const auto stringValue = [&] (const std::string& s) {
        out.writeCompressedInt (static_cast<int> (s.size()) + 2);
        out.writeByte (5);
        text (s);
    };

    text ("AureloValueTree");
    out.writeCompressedInt (1);
    text ("name");
    stringValue (name);
    out.writeCompressedInt (entries + 1);

    text ("PARAM");
    out.writeCompressedInt (2);
    text ("id");
    stringValue ("drive");
    text ("value");
    stringValue ("0.25");
    out.writeCompressedInt (0);

    for (int e = 0; e < entries; ++e)
    {
        text ("PARAM");
        out.writeCompressedInt (properties);
        for (int p = 0; p < properties; ++p)
        {
            text (name + "_" + std::to_string (e) + "_" + std::to_string (p));
            stringValue ("1");
        }
        out.writeCompressedInt (0);
    }
    return out.getMemoryBlock();
}

// Many instances of a project restore wide states whose names are new in each. An
// instance keeps only its parameter entries, and the names of the rest leave the
// framework's pool at once; otherwise each state would search every name the states
// before it brought (over a minute for these).
juce::String restoreManyStatesOfNewNames()
{
    constexpr int states = 120;
    brumo::PluginProcessor processor;
    auto& state = processor.valueTreeState.state;
    const auto* drive = processor.valueTreeState.getParameter ("drive");

    for (int s = 0; s < states; ++s)
    {
        const auto name = "Wide" + std::to_string (s);
        const auto bytes = stateOfNewNames (name, limits::maximumChildrenPerElement - 1, limits::maximumPropertiesPerElement);
        if (! brumo::isReadableValueTreeStream (bytes.getData(), bytes.getSize()))
            return "fixture";

        processor.setStateInformation (bytes.getData(), static_cast<int> (bytes.getSize()));
        if (state["name"].toString() != juce::String (name) || std::abs (drive->convertFrom0to1 (drive->getValue()) - 0.25f) > 1.0e-6f)
            return "state " + juce::String (s) + " not restored";
        for (const auto& child : state)
            if (child.getNumProperties() > 2 || child.getNumChildren() != 0)
                return "state " + juce::String (s) + " kept more than its parameter entries";
    }
    return {};
}
} // namespace

TEST_F (StateTreeLimits, ManyStatesOfNewNamesRestoreInTimeWithTheirSize)
{
    EXPECT_EXIT (aurelo::test::runBounded (aurelo::test::newNamesBoundSeconds, juce::int64 { 1 } << 30, restoreManyStatesOfNewNames), ::testing::ExitedWithCode (0), "");
}
