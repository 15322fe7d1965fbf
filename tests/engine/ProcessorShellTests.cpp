/*
 * Tests drive brumo::PluginProcessor through the juce::AudioProcessor interface a host would use,
 * and check the value-tree stream validator and the two text converters on their own. The
 * processor tests cover bus layouts, fixed host facts, bypass and mono routing, saving and
 * restoring state, and rejecting bad state bytes. Each test builds a fresh processor, sets
 * parameters through the small helpers in the anonymous namespace, and compares parameter values
 * and state bytes obtained from the shared test-support functions. The stream tests feed the
 * validator streams written by the framework, every truncation, hand-built byte sequences, deep
 * nesting and text that is not UTF-8, and cross-check accepted input against the framework's own
 * reader.
 */
#include "engine/parameters/GainTextConverter.h"
#include "engine/parameters/PercentTextConverter.h"
#include "engine/PluginProcessor.h"
#include "engine/parameters/ValueTreeStream.h"
#include "tests/support/BitIdentical.h"
#include "tests/support/ProcessorState.h"
#include "tests/support/SeededNoise.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
using Set = juce::AudioChannelSet;

using aurelo::test::parameterValues;
using aurelo::test::stateOf;

// Finds a parameter by its ID with a linear scan over the processor's parameters. An unknown ID
// records a test failure but does not abort the test, so a reference to the first parameter is
// returned to let the caller continue.
juce::AudioProcessorParameter& parameterById (juce::AudioProcessor& p, const juce::String& id)
{
    for (auto* parameter : p.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter); withId->paramID == id)
            return *parameter;
    ADD_FAILURE() << "no parameter " << id;
    return *p.getParameters()[0];
}

// Wraps the change in begin and end gesture calls so the parameter is set the way a host
// automation or editor edit would set it.
void setParameter (juce::AudioProcessor& p, const juce::String& id, float normalised)
{
    auto& parameter = parameterById (p, id);
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

// Channel `channelA` of `a` against channel `channelB` of `b`, bit for bit.
::testing::AssertionResult identical (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b, int channelB)
{
    return aurelo::test::bitIdentical (a.getReadPointer (channelA), b.getReadPointer (channelB), a.getNumSamples(), channelA);
}
} // namespace

// Each case pairs an input and output channel set with whether the processor accepts it: only mono
// or stereo in with an output at least as wide as the input and at most stereo.
TEST (ProcessorShell, BusLayouts)
{
    struct Case { Set in, out; bool supported; };
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::stereo(), Set::create5point1(), false },
        { Set::quadraphonic(), Set::stereo(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), false },
    };

    for (const auto& c : cases)
    {
        // Puts the layout being tried into any failure message, since all cases share one loop.
        SCOPED_TRACE (c.in.getDescription() + " -> " + c.out.getDescription());
        // A new processor per case, so a layout accepted by one case cannot carry over into the
        // next.
        brumo::PluginProcessor processor;
        juce::AudioProcessor& host = processor;

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);

        EXPECT_EQ (host.checkBusesLayoutSupported (layout), c.supported);
        // Checking the layout and applying it must agree; a refused layout must also be refused
        // when set.
        EXPECT_EQ (host.setBusesLayout (layout), c.supported);
        // After a refused layout the processor keeps its default stereo buses, so both counts stay
        // 2; after an accepted one they follow the case, for example 1 in and 2 out for mono to
        // stereo.
        EXPECT_EQ (host.getTotalNumInputChannels(), c.supported ? c.in.size() : 2);
        EXPECT_EQ (host.getTotalNumOutputChannels(), c.supported ? c.out.size() : 2);
    }
}

TEST (ProcessorShell, DefaultLayoutAndHostFacts)
{
    brumo::PluginProcessor processor;
    juce::AudioProcessor& host = processor;

    EXPECT_EQ (host.getBusesLayout().getMainInputChannelSet(), Set::stereo());
    EXPECT_EQ (host.getBusesLayout().getMainOutputChannelSet(), Set::stereo());
    EXPECT_EQ (host.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (host.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (host.getName(), "Aurelo");
    // Only a lower bound is checked for the tail length, so a longer tail still passes.
    EXPECT_GE (host.getTailLengthSeconds(), 3.0);
    EXPECT_TRUE (host.acceptsMidi());
    EXPECT_FALSE (host.producesMidi());
    EXPECT_FALSE (host.supportsDoublePrecisionProcessing());
    EXPECT_TRUE (host.hasEditor());
    EXPECT_EQ (host.getNumPrograms(), 1);
    EXPECT_EQ (host.getCurrentProgram(), 0);
    // The single program has an empty name.
    EXPECT_EQ (host.getProgramName (0), juce::String());
    ASSERT_NE (host.getBypassParameter(), nullptr);
    // The bypass parameter exposed to the host must be the same one the other tests find by the ID
    // "bypass".
    EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (host.getBypassParameter())->paramID, "bypass");
}

// A bypassed block leaves untouched; with mono in and stereo out channel 0 still
// reaches both outputs.
TEST (ProcessorShell, BypassPassesAudioUnchanged)
{
    // Runs the same checks once with a stereo input bus and once with a mono one.
    for (const bool monoIn : { false, true })
    {
        SCOPED_TRACE (monoIn ? "mono in" : "stereo in");
        brumo::PluginProcessor processor;
        juce::AudioProcessor& host = processor;
        if (monoIn)
        {
            ASSERT_TRUE (host.setChannelLayoutOfBus (true, 0, Set::mono()));
        }

        host.prepareToPlay (48000.0, 512);
        setParameter (host, "bypass", 1.0f);
        // Full input gain is set as well, so any processing that ran despite bypass would change
        // the samples and fail the bit comparison.
        setParameter (host, "inputGain", 1.0f);  // a gain that would show if the chain ran

        juce::MidiBuffer midi;
        for (int block = 0; block < 4; ++block)
        {
            // The unprocessed input is kept so each processed block can be compared with it.
            const auto input = aurelo::test::seededNoise (2, 512, block, 0.8f);
            auto buffer = input;
            host.processBlock (buffer, midi);
            EXPECT_TRUE (identical (buffer, 0, input, 0));
            // With mono in, output channel 1 must be a bit-exact copy of input channel 0, not
            // whatever the host left in buffer channel 1.
            EXPECT_TRUE (identical (buffer, 1, input, monoIn ? 0 : 1));
        }
        host.releaseResources();
    }
}

// With every stereo-shaping stage switched off the chain treats both channels
// alike, so a mono input must come out identical on both, whatever the host left
// in the second channel.
TEST (ProcessorShell, MonoInputReachesBothOutputs)
{
    brumo::PluginProcessor processor;
    juce::AudioProcessor& host = processor;
    ASSERT_TRUE (host.setChannelLayoutOfBus (true, 0, Set::mono()));
    // Turns off the effect, delay and reverb sections so nothing in the chain treats the two
    // channels differently.
    for (const auto* id : { "fxSection", "delaySection", "reverbSection" })
        setParameter (host, id, 0.0f);

    host.prepareToPlay (44100.0, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        auto buffer = aurelo::test::seededNoise (2, 256, 100 + block, 0.8f);
        buffer.applyGain (0.1f);
        host.processBlock (buffer, midi);
        // Comparing the buffer's two channels with each other; the assertion stops at the first
        // block where they differ, and the message names it.
        ASSERT_TRUE (identical (buffer, 0, buffer, 1)) << "block " << block;
    }

    // A buffer the host flagged silent has nothing to copy and stays silent (bypassed,
    // so the filters' tails from the blocks above do not reach it).
    setParameter (host, "bypass", 1.0f);
    // A two-channel buffer cleared to zero, processed with mono in and bypass on.
    juce::AudioBuffer<float> silent (2, 256);
    silent.clear();
    host.processBlock (silent, midi);
    // Peak magnitude over all 256 samples must be exactly zero.
    EXPECT_EQ (silent.getMagnitude (0, 256), 0.0f);
}

TEST (ProcessorShell, StateRoundTripGivesIdenticalBytes)
{
    brumo::PluginProcessor original;
    juce::AudioProcessor& host = original;

    // A new instance's tree has no entry for bypass, which its start preset does not
    // list; a restore gives every parameter its entry, as after loading a project.
    const auto initial = stateOf (host);
    // Restoring the new instance's own state once fills the tree with every parameter's entry
    // before the values are changed.
    host.setStateInformation (initial.getData(), static_cast<int> (initial.getSize()));

    // Every parameter moved away from where it started, choices and switches included.
    juce::Random random (7);
    for (auto* parameter : host.getParameters())
    {
        // Adds a shift between 0.25 and 0.75 to the current value and wraps it into 0 to 1 with
        // fmod; the seeded random source makes the values the same on every run.
        auto value = std::fmod (parameter->getValue() + 0.25f + 0.5f * random.nextFloat(), 1.0f);
        if (parameter->isDiscrete())
        {
            // Discrete parameters are snapped to their steps: with 3 steps, steps is 2 and a value
            // of 0.6 becomes round(1.2) / 2 = 0.5.
            const auto steps = static_cast<float> (parameter->getNumSteps() - 1);
            value = std::round (value * steps) / steps;
        }
        parameter->setValueNotifyingHost (value);
    }

    const auto saved = stateOf (host);
    ASSERT_GT (saved.getSize(), 0u);

    brumo::PluginProcessor restored;
    juce::AudioProcessor& fresh = restored;
    fresh.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    // The restored instance must match both in parameter values and in the bytes it saves, so
    // nothing is lost or reordered by a save and load.
    EXPECT_EQ (parameterValues (fresh), parameterValues (host));
    EXPECT_EQ (stateOf (fresh), saved);

    // The stream is the value tree itself: type and one PARAM child per parameter.
    const auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    // The stream's root type is fixed, so a state saved by another build can be read back by its
    // type.
    EXPECT_EQ (tree.getType().toString(), "AureloValueTree");
    for (auto* parameter : host.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID;
        // Every parameter's ID must appear as a child with an "id" property in the saved tree.
        EXPECT_TRUE (tree.getChildWithProperty ("id", id).isValid()) << id;
    }
}

// The last applied preset lists only some parameters; the others keep their values
// and must come back from a saved state all the same, bypass among them.
TEST (ProcessorShell, StateHoldsEveryParameterWhateverTheLastPresetListed)
{
    brumo::PluginProcessor original;
    juce::AudioProcessor& host = original;

    // A hand-made preset tree that lists only two parameters.
    juce::ValueTree preset ("AureloValueTree");
    preset.setProperty ("name", "Two entries", nullptr);
    for (const char* id : { "main", "drive" })
    {
        juce::ValueTree entry ("PARAM");
        entry.setProperty ("id", id, nullptr);
        entry.setProperty ("value", "0.5", nullptr);
        preset.appendChild (entry, nullptr);
    }
    original.presetManager.loadPreset (preset);
    // After loading, the live tree holds only the two listed entries.
    ASSERT_EQ (original.valueTreeState.state.getNumChildren(), 2);

    // Every parameter away from its default, bypass on.
    for (auto* parameter : host.getParameters())
    {
        // Picks the end opposite the default so every value moves: a default of 0.2 gives 0.75, a
        // default of 0.6 gives 0.25.
        auto value = parameter->getDefaultValue() < 0.5f ? 0.75f : 0.25f;
        if (parameter->isDiscrete())
        {
            const auto steps = static_cast<float> (parameter->getNumSteps() - 1);
            // For a two-step switch steps is 1, so 0.75 rounds to 1 and 0.25 to 0, which is why
            // bypass, off by default, ends at 1.
            value = std::round (value * steps) / steps;
        }
        parameter->setValueNotifyingHost (value);
        ASSERT_NE (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (100);
    }
    ASSERT_EQ (parameterById (host, "bypass").getValue(), 1.0f);

    const auto saved = stateOf (host);
    const auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    // The saved tree holds 30 children even though the live tree holds 2, so the state is built
    // from all parameters rather than copied from the live tree.
    EXPECT_EQ (tree.getNumChildren(), 30);

    brumo::PluginProcessor restored;
    juce::AudioProcessor& fresh = restored;
    fresh.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (parameterValues (fresh), parameterValues (host));
    // Bypass is checked on its own because the preset never listed it.
    EXPECT_EQ (parameterById (fresh, "bypass").getValue(), 1.0f);

    // The live tree is untouched: a preset saved now holds what the preset listed.
    EXPECT_EQ (original.valueTreeState.state.getNumChildren(), 2);
    // Saving state must not add entries to the live tree or to a copy of it.
    EXPECT_EQ (original.valueTreeState.copyState().getNumChildren(), 2);
}

TEST (ProcessorShell, AParameterMissingFromTheStateReturnsToItsDefault)
{
    brumo::PluginProcessor processor;
    juce::AudioProcessor& host = processor;
    auto& drive = parameterById (host, "drive");
    auto& outputGain = parameterById (host, "outputGain");
    setParameter (host, "drive", 0.9f);
    setParameter (host, "outputGain", 0.8f);
    // Drive must differ from its default, or the later check that it returned to the default would
    // pass without proving anything.
    ASSERT_NE (drive.getValue(), drive.getDefaultValue());

    // The same state without the drive entry: drive goes back to its default, the rest
    // is restored as saved.
    const auto saved = stateOf (host);
    auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    ASSERT_TRUE (tree.getChildWithProperty ("id", "drive").isValid());
    // Removes the drive entry from the saved tree and reserialises it, leaving the other entries
    // as saved.
    tree.removeChild (tree.getChildWithProperty ("id", "drive"), nullptr);
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);

    host.setStateInformation (stream.getData(), static_cast<int> (stream.getDataSize()));
    // A parameter without an entry in the restored state takes its default instead of keeping its
    // current value.
    EXPECT_FLOAT_EQ (drive.getValue(), drive.getDefaultValue());
    // Output gain was in the stream, so it keeps the 0.8 it was set to.
    EXPECT_FLOAT_EQ (outputGain.getValue(), 0.8f);
}

TEST (ProcessorShell, StateIsWrittenFromTheStartOfTheBlock)
{
    brumo::PluginProcessor processor;
    const auto expected = stateOf (processor);

    // A block that already holds 40 bytes, as a host may pass in a reused block.
    juce::MemoryBlock block ("leftover bytes from the host's last call", 40);
    processor.getStateInformation (block);
    // The result must equal a clean save, so the old bytes are replaced rather than appended to or
    // left in place.
    EXPECT_EQ (block, expected);
}

TEST (ProcessorShell, BadStateChangesNothing)
{
    brumo::PluginProcessor processor;
    juce::AudioProcessor& host = processor;
    setParameter (host, "main", 0.25f);
    setParameter (host, "delayTime", 0.9f);
    setParameter (host, "bypass", 1.0f);

    // The values and bytes to compare against after each bad restore.
    const auto before = parameterValues (host);
    const auto beforeState = stateOf (host);

    const char garbage[] = "\x01\x02\x03 not a value tree \xff\xfe";
    // The bad inputs: an empty block, bytes that are not a value tree, four zero bytes, and the
    // valid state cut to 1 byte, 16 bytes, half its length and one byte short.
    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back();
    bad.emplace_back (garbage, sizeof (garbage));
    bad.emplace_back ("\0\0\0\0", 4);
    for (size_t length : { size_t (1), size_t (16), beforeState.getSize() / 2, beforeState.getSize() - 1 })
        bad.emplace_back (beforeState.getData(), length);

    for (const auto& bytes : bad)
    {
        SCOPED_TRACE (bytes.getSize());
        host.setStateInformation (bytes.getData(), static_cast<int> (bytes.getSize()));
        // A refused state must leave both the parameter values and the saved bytes exactly as
        // before.
        EXPECT_EQ (parameterValues (host), before);
        EXPECT_EQ (stateOf (host), beforeState);
    }

    // A null pointer with a positive size and a valid pointer with a negative size must also
    // change nothing.
    host.setStateInformation (nullptr, 100);
    host.setStateInformation (beforeState.getData(), -5);
    EXPECT_EQ (parameterValues (host), before);
}

// ---------------------------------------------------------------------------
// Binary value-tree stream pre-validation

namespace
{
// Serialises a tree into a memory block; flushing before the return makes the block hold exactly
// the bytes written.
juce::MemoryBlock streamOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    out.flush();
    return block;
}

// Builds a tree with int, 64-bit int, double, both booleans, UTF-8 text, void, binary and nested
// array properties, plus a child with a grandchild and an empty child, so the validator meets many
// kinds of stored value in one stream.
juce::ValueTree richTree()
{
    juce::ValueTree root ("Root");
    root.setProperty ("int", 42, nullptr);
    root.setProperty ("int64", juce::int64 (1) << 40, nullptr);
    root.setProperty ("double", 0.125, nullptr);
    root.setProperty ("yes", true, nullptr);
    root.setProperty ("no", false, nullptr);
    root.setProperty ("text", "h\xc3\xa9llo", nullptr);
    root.setProperty ("void", juce::var(), nullptr);
    root.setProperty ("binary", juce::var (juce::MemoryBlock ("\x00\x01\x02", 3)), nullptr);
    juce::Array<juce::var> inner { 1, "two" };
    root.setProperty ("array", juce::Array<juce::var> { 3.5, juce::var (inner), juce::var() }, nullptr);

    juce::ValueTree child ("PARAM");
    child.setProperty ("id", "main", nullptr);
    child.setProperty ("value", 0.5, nullptr);
    child.appendChild (juce::ValueTree ("Grandchild"), nullptr);
    root.appendChild (child, nullptr);
    root.appendChild (juce::ValueTree ("Empty"), nullptr);
    return root;
}
} // namespace

TEST (ValueTreeStream, AcceptsWhatTheFrameworkWrites)
{
    const auto block = streamOf (richTree());
    // Both a general tree and the processor's own saved state must be accepted.
    EXPECT_TRUE (brumo::isReadableValueTreeStream (block.getData(), block.getSize()));

    brumo::PluginProcessor processor;
    const auto state = stateOf (processor);
    EXPECT_TRUE (brumo::isReadableValueTreeStream (state.getData(), state.getSize()));

    // Trailing bytes after a complete tree are not read, so they do no harm.
    auto padded = block;
    padded.append ("xyz", 3);
    EXPECT_TRUE (brumo::isReadableValueTreeStream (padded.getData(), padded.getSize()));
}

TEST (ValueTreeStream, RefusesEveryTruncation)
{
    const auto block = streamOf (richTree());
    // A null pointer is refused whatever length it comes with.
    EXPECT_FALSE (brumo::isReadableValueTreeStream (nullptr, 10));
    // Every prefix shorter than the full stream, including length 0, must be refused; only the
    // complete stream is readable.
    for (size_t length = 0; length < block.getSize(); ++length)
        EXPECT_FALSE (brumo::isReadableValueTreeStream (block.getData(), length)) << length;
}

// Streams assembled byte by byte: each count is a size byte (byte count, top bit
// for negative) followed by little-endian bytes.
TEST (ValueTreeStream, HandMadeStreams)
{
    using Bytes = std::vector<std::uint8_t>;
    struct Case { const char* what; Bytes bytes; bool readable; };
    // Each case names what it tests; readable cases are well-formed, and each unreadable one
    // breaks the format in one place, such as a count, a terminator or a length.
    const Case cases[] = {
        { "bare type", { 'T', 0, 0, 0 }, true },
        { "zero counts written with a size byte", { 'T', 0, 1, 0, 1, 0 }, true },
        { "empty type", { 0, 0, 0 }, false },
        { "type without terminator", { 'T', 'T' }, false },
        { "one int property", { 'T', 0, 1, 1, 'a', 0, 1, 5, 1, 7, 0, 0, 0, 0 }, true },
        { "int with a short payload", { 'T', 0, 1, 1, 'a', 0, 1, 4, 1, 7, 0, 0, 0 }, false },
        { "children count missing", { 'T', 0, 1, 1, 'a', 0, 1, 5, 1, 7, 0, 0, 0 }, false },
        { "empty property name", { 'T', 0, 1, 1, 0, 0, 0 }, false },
        { "property count beyond the data", { 'T', 0, 4, 0xff, 0xff, 0xff, 0x7f, 0 }, false },
        { "negative property count", { 'T', 0, 0x81, 1, 0 }, false },
        { "five-byte count", { 'T', 0, 5, 1, 0, 0, 0, 0, 0 }, false },
        { "child count beyond the data", { 'T', 0, 0, 2, 0x10, 0x27 }, false },
        { "one child", { 'T', 0, 0, 1, 1, 'C', 0, 0, 0 }, true },
        { "a child missing", { 'T', 0, 0, 1, 2, 'C', 0, 0, 0 }, false },
        { "string property", { 'T', 0, 1, 1, 'a', 0, 1, 3, 5, 'x', 0, 0 }, true },
        { "string longer than the data", { 'T', 0, 1, 1, 'a', 0, 2, 0x10, 0x27, 5, 'x', 0, 0 }, false },
        { "unknown marker is skipped whole", { 'T', 0, 1, 1, 'a', 0, 1, 3, 99, 1, 2, 0 }, true },
        { "array of two ints",
          { 'T', 0, 1, 1, 'a', 0, 1, 17, 7, 1, 2, 1, 5, 1, 1, 0, 0, 0, 1, 5, 1, 2, 0, 0, 0, 0 }, true },
        { "array count larger than its items", { 'T', 0, 1, 1, 'a', 0, 1, 10, 7, 1, 3, 1, 5, 1, 1, 0, 0, 0, 0 }, false },
        { "array with a huge count", { 'T', 0, 1, 1, 'a', 0, 1, 6, 7, 4, 0xff, 0xff, 0xff, 0x7f, 0 }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (brumo::isReadableValueTreeStream (c.bytes.data(), c.bytes.size()), c.readable) << c.what;

    // Cross-check the readable ones against the framework's own reader.
    for (const auto& c : cases)
        if (c.readable)
        {
            // Every stream the validator accepts must also produce a valid tree in the framework's
            // reader, so the two do not disagree on accepted input.
            EXPECT_TRUE (juce::ValueTree::readFromData (c.bytes.data(), c.bytes.size()).isValid()) << c.what;
        }
}

TEST (ValueTreeStream, NestingIsBounded)
{
    // Builds a chain of single children of the given depth, each new node appended under the
    // previous one.
    const auto nested = [] (int depth)
    {
        juce::ValueTree root ("N");
        auto node = root;
        for (int i = 0; i < depth; ++i)
        {
            juce::ValueTree child ("N");
            node.appendChild (child, nullptr);
            node = child;
        }
        return streamOf (root);
    };

    const auto shallow = nested (60);
    EXPECT_TRUE (brumo::isReadableValueTreeStream (shallow.getData(), shallow.getSize()));
    const auto deep = nested (5000);
    // A depth of 60 is accepted and 5000 refused, so the validator's depth limit lies between the
    // two.
    EXPECT_FALSE (brumo::isReadableValueTreeStream (deep.getData(), deep.getSize()));

    // Arrays nested inside a property are bounded the same way.
    juce::var value (1);
    for (int i = 0; i < 5000; ++i)
        value = juce::Array<juce::var> { value };
    juce::ValueTree tree ("T");
    tree.setProperty ("a", value, nullptr);
    const auto block = streamOf (tree);
    EXPECT_FALSE (brumo::isReadableValueTreeStream (block.getData(), block.getSize()));
}

// The framework keeps the bytes of names and strings as they are; text that is not
// UTF-8 (cut short, overlong, a stray byte) never reaches it.
TEST (ValueTreeStream, NamesAndStringsMustBeUtf8Text)
{
    using Bytes = std::vector<std::uint8_t>;
    struct Case { const char* what; Bytes bytes; bool readable; };
    const Case cases[] = {
        { "UTF-8 everywhere", { 'T', 0xc3, 0xa9, 0, 1, 1, 0xe2, 0x82, 0xac, 0, 1, 4, 5, 0xc3, 0xa9, 0, 0 }, true },
        { "type cut short", { 'T', 0xc3, 0, 0, 0 }, false },
        { "property name with a stray byte", { 'T', 0, 1, 1, 'a', 0xff, 0, 1, 3, 5, 'x', 0, 0 }, false },
        { "string value cut short", { 'T', 0, 1, 1, 'a', 0, 1, 4, 5, '1', 0xc3, 0, 0 }, false },
        { "string value with an overlong zero", { 'T', 0, 1, 1, 'a', 0, 1, 4, 5, 0xc0, 0x80, 0, 0 }, false },
        { "string value without its terminator", { 'T', 0, 1, 1, 'a', 0, 1, 3, 5, 0xe2, 0x88, 0 }, false },
        { "bytes after a string's terminator are not text", { 'T', 0, 1, 1, 'a', 0, 1, 4, 5, 'x', 0, 0xff, 0 }, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (brumo::isReadableValueTreeStream (c.bytes.data(), c.bytes.size()), c.readable) << c.what;

    // A state whose preset name is not UTF-8 is ignored like any corrupt state.
    brumo::PluginProcessor processor;
    // Starts from the processor's real state so the only fault is in the name text.
    auto tree = processor.valueTreeState.copyState();
    tree.setProperty ("name", "NAME", nullptr);
    auto block = streamOf (tree);
    auto* bytes = static_cast<char*> (block.getData());
    // Finds the four bytes of the placeholder name inside the serialised stream.
    auto* name = std::search (bytes, bytes + block.getSize(), "NAME", "NAME" + 4);
    ASSERT_NE (name, bytes + block.getSize());
    // Replaces the last two bytes with a UTF-8 lead byte and a terminator, so the name ends
    // mid-character while the stream keeps its length and every count stays valid.
    name[2] = static_cast<char> (0xc3);
    name[3] = 0;
    EXPECT_FALSE (brumo::isReadableValueTreeStream (block.getData(), block.getSize()));
}

// ---------------------------------------------------------------------------
// Text converters: the text of a value reads back as a value with the same text.

TEST (TextConverters, GainTextRoundTrip)
{
    const brumo::GainTextConverter gain;
    // Steps in tenths of a decibel from -99.9 dB up to 14.9 dB; a step of 7 keeps the loop short
    // while landing on many different last digits.
    for (int tenths = -999; tenths <= 150; tenths += 7)
    {
        const float decibels = static_cast<float> (tenths) / 10.0f;
        // Converts decibels to a linear gain: -6.0 dB gives 10^(-0.3), about 0.501.
        const float value = std::pow (10.0f, decibels / 20.0f);
        const auto text = gain (value, 100);
        const float back = gain (text);
        // The text holds one decimal, so the value read back may be off by up to half a tenth of a
        // decibel, plus a little slack for float rounding.
        EXPECT_NEAR (20.0f * std::log10 (back), decibels, 0.05f + 1e-4f) << text;
        // Converting the read-back value must give the same text again, so a text edit does not
        // shift on a second round trip.
        EXPECT_EQ (gain (back, 100), text);
    }

    // Zero, a negative gain and a tiny gain all show as the -100.0 dB floor; 2.0 gives 20 *
    // log10(2), about 6.02, shown as 6.0 dB.
    struct { float value; const char* text; } fixed[] = {
        { 0.0f, "-100.0 dB" }, { -1.0f, "-100.0 dB" }, { 1e-9f, "-100.0 dB" }, { 1.0f, "0.0 dB" }, { 2.0f, "6.0 dB" },
    };
    for (const auto& f : fixed)
    {
        EXPECT_EQ (gain (f.value, 0), f.text);
        // Text to value to text to value to text must still give the same text.
        EXPECT_EQ (gain (gain (gain (f.value, 0)), 0), f.text);
    }
    // The floor text reads back as exactly zero gain.
    EXPECT_EQ (gain ("-100.0 dB"), 0.0f);
}

TEST (TextConverters, PercentTextRoundTrip)
{
    const brumo::PercentTextConverter percent;
    for (int tenths = 0; tenths <= 1000; ++tenths)
    {
        // One tenth of a percent per step: tenths 537 gives 0.537, shown as "53.7 %".
        const float value = static_cast<float> (tenths) / 1000.0f;
        const auto text = percent (value, 100);
        // The expected text is built from integer division and remainder, so it is exact for every
        // step from "0.0 %" to "100.0 %".
        EXPECT_EQ (text, juce::String (tenths / 10) + "." + juce::String (tenths % 10) + " %");
        const float back = percent (text);
        EXPECT_NEAR (back, value, 1e-6f) << text;
        EXPECT_EQ (percent (back, 100), text);
    }
    // Text that does not give a number reads back as zero.
    EXPECT_EQ (percent ("nan %"), 0.0f);
}
