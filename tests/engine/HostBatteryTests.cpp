// What a host (or a plug-in validator) may do to the processor, driven only through
// juce::AudioProcessor as the format layers do: every rate and block size, odd
// block sizes, automation from other threads, lifecycle cycles, hostile states and
// hostile input samples.
#include "engine/PluginProcessor.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ProcessorState.h"
#include "tools/aurelo-testsignal/VoiceLikeSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using Instance = std::unique_ptr<juce::AudioProcessor>;

// From the lowest rate the processor accepts up.
constexpr double sampleRates[] = { 8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
constexpr int blockSizes[] = { 1, 2, 31, 64, 256, 441, 512, 1024, 4096 };

enum class Layout { stereo, monoToStereo, mono };
enum class Settings { startPreset, everythingOn, allHigh };

Instance createInstance() { return Instance (createPluginFilter()); }

bool applyLayout (juce::AudioProcessor& p, Layout layout)
{
    juce::AudioProcessor::BusesLayout buses;
    const auto in = layout == Layout::stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
    buses.inputBuses.add (in);
    buses.outputBuses.add (layout == Layout::mono ? in : juce::AudioChannelSet::stereo());
    return p.setBusesLayout (buses);
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& p, const juce::String& id)
{
    for (auto* parameter : p.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter); withId != nullptr && withId->paramID == id)
            return parameter;
    return nullptr;
}

// Every switch on, every knob at the top of its range, bypass off.
void applyAllHigh (juce::AudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (parameter == p.getBypassParameter() ? 0.0f : 1.0f);
}

// Every section and reverb on at unity input and output gain, the effects at
// typical amounts.
void applyEverythingOn (juce::AudioProcessor& p)
{
    const std::pair<const char*, float> values[] = {
        { "eqSection", 1.0f },         { "fxSection", 1.0f },          { "delaySection", 1.0f },
        { "reverbSection", 1.0f },     { "reverbEnableShort", 1.0f },  { "reverbEnableSmall", 1.0f },
        { "reverbEnableBig", 1.0f },   { "reverbEnableLush", 1.0f },   { "reverbGainShort", 1.0f },
        { "reverbGainSmall", 1.0f },   { "reverbGainBig", 1.0f },      { "reverbGainLush", 1.0f },
        { "doublerIntensity", 0.7f },  { "deesserThreshold", 0.5f },   { "drive", 0.5f },
        { "telephone", 0.3f },         { "chorus", 0.5f },             { "delayMix", 0.4f },
        { "airEqIntensity", 0.6f },    { "main", 0.7f },
    };
    for (const auto& [id, value] : values)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (findParameter (p, id));
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

void applySettings (juce::AudioProcessor& p, Settings settings)
{
    if (settings == Settings::everythingOn)
        applyEverythingOn (p);
    if (settings == Settings::allHigh)
        applyAllHigh (p);
}

// The gain the chain may add to the input's peak: a few dB, plus the output gain
// (+12 dB at the top of its range).
float allowedGain (Settings settings) { return juce::Decibels::decibelsToGain (settings == Settings::allHigh ? 18.0f : 6.0f); }

// What a host does before it starts the audio callback.
void prepare (juce::AudioProcessor& p, double sampleRate, int blockSize)
{
    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
}

using aurelo::test::parameterValues;
using aurelo::test::stateOf;

void restore (juce::AudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

juce::String idOf (juce::AudioProcessorParameter* parameter)
{
    auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
    return withId != nullptr ? withId->paramID : juce::String (parameter->getParameterIndex());
}

// Counts what must never leave the processor: NaN, infinities and subnormals.
struct SampleHealth
{
    std::size_t nonFinite = 0, subnormal = 0;

    void scan (const juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            const float* data = buffer.getReadPointer (c);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto kind = std::fpclassify (data[i]);
                nonFinite += (kind == FP_NAN || kind == FP_INFINITE) ? 1 : 0;
                subnormal += kind == FP_SUBNORMAL ? 1 : 0;
            }
        }
    }

    bool clean() const { return nonFinite == 0 && subnormal == 0; }
};

std::ostream& operator<< (std::ostream& os, const SampleHealth& h)
{
    return os << h.nonFinite << " non-finite and " << h.subnormal << " subnormal samples";
}

// What an overflow inside the chain leaves behind even when the block that leaves
// is finite: a peak far above the input's, or blocks that the non-finite guard
// cleared (every sample exactly 0 where the input was not).
struct Loudness
{
    float inputPeak = 0.0f, outputPeak = 0.0f;
    std::size_t silencedSamples = 0, samples = 0;

    void scan (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)
    {
        for (int c = 0; c < output.getNumChannels(); ++c)
        {
            const int inputChannel = std::min (c, input.getNumChannels() - 1);
            inputPeak = std::max (inputPeak, input.getMagnitude (inputChannel, 0, input.getNumSamples()));
            for (int i = 0; i < output.getNumSamples(); ++i)
            {
                const auto out = output.getSample (c, i);
                outputPeak = std::max (outputPeak, std::isfinite (out) ? std::abs (out) : std::numeric_limits<float>::infinity());
                silencedSamples += out == 0.0f && input.getSample (inputChannel, i) != 0.0f ? 1 : 0;
            }
            samples += static_cast<std::size_t> (output.getNumSamples());
        }
    }

    // Bounded by `gain` over the input's peak and never cleared by the guard. The
    // compressors lift quiet input towards full level, so a peak below -6 dBFS
    // counts as -6 dBFS.
    ::testing::AssertionResult boundedAndAudible (float gain) const
    {
        if (outputPeak > gain * std::max (inputPeak, 0.5f))
            return ::testing::AssertionFailure() << "output peak " << juce::Decibels::gainToDecibels (outputPeak)
                                                 << " dBFS over an input peak of " << juce::Decibels::gainToDecibels (inputPeak)
                                                 << " dBFS";
        if (silencedSamples > 0)
            return ::testing::AssertionFailure() << silencedSamples << " of " << samples
                                                 << " output samples silenced where the input was not";
        return ::testing::AssertionSuccess();
    }
};

// The audio thread's side of a host: blocks are views into a longer signal, each
// processBlock runs under the allocation guard.
struct AudioCallback
{
    explicit AudioCallback (juce::AudioProcessor& p) : processor (p) {}

    void process (juce::AudioBuffer<float>& buffer)
    {
        input.makeCopyOf (buffer, true);
        aurelo::test::AllocationGuard guard;
        processor.processBlock (buffer, midi);
        allocations += guard.release();
        health.scan (buffer);
        loudness.scan (input, buffer);
    }

    // Runs `signal` through in place, `blockSize` samples per call.
    void run (juce::AudioBuffer<float>& signal, int blockSize)
    {
        for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start,
                                            std::min (blockSize, signal.getNumSamples() - start));
            process (block);
        }
    }

    juce::AudioProcessor& processor;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> input { 2, 8192 }; // sized ahead, so copying allocates nothing
    std::size_t allocations = 0;
    SampleHealth health;
    Loudness loudness;
};

const juce::AudioBuffer<float>& voice (double sampleRate)
{
    // A quarter of a second of each rate (at least three of the largest blocks),
    // made once; longer excerpts repeat it.
    static std::map<double, juce::AudioBuffer<float>> signals;
    auto& signal = signals[sampleRate];
    if (signal.getNumSamples() == 0)
        signal = aurelo::makeVoiceLikeSignal (sampleRate, std::max (3 * 4096, static_cast<int> (0.25 * sampleRate)), 2);
    return signal;
}

juce::AudioBuffer<float> voiceExcerpt (double sampleRate, int numSamples, int numChannels = 2)
{
    const auto& source = voice (sampleRate);
    juce::AudioBuffer<float> out (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int done = 0; done < numSamples;)
        {
            const int n = std::min (numSamples - done, source.getNumSamples());
            out.copyFrom (c, done, source, c, 0, n);
            done += n;
        }
    return out;
}
} // namespace

// ---------------------------------------------------------------------------
// Every rate with every block size, both layouts, start settings and everything up.

using MatrixParam = std::tuple<double, Layout, Settings>;

class HostBatteryMatrix : public ::testing::TestWithParam<MatrixParam>
{
};

TEST_P (HostBatteryMatrix, EveryBlockSizeStaysHealthyWithoutAllocating)
{
    const auto [sampleRate, layout, settings] = GetParam();

    auto processor = createInstance();
    ASSERT_TRUE (applyLayout (*processor, layout));
    applySettings (*processor, settings);

    for (const int blockSize : blockSizes)
    {
        SCOPED_TRACE ("block size " + std::to_string (blockSize));
        prepare (*processor, sampleRate, blockSize);

        // Short signals keep the matrix quick: a few blocks, never under 2048 samples.
        auto signal = voiceExcerpt (sampleRate, std::max (2048, 3 * blockSize));
        AudioCallback callback (*processor);
        callback.run (signal, blockSize);

        EXPECT_TRUE (callback.health.clean()) << callback.health;
        EXPECT_EQ (callback.allocations, 0u) << "heap allocations or frees inside processBlock";
        EXPECT_TRUE (callback.loudness.boundedAndAudible (allowedGain (settings)));
    }
    processor->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (AllRates, HostBatteryMatrix,
                          ::testing::Combine (::testing::ValuesIn (sampleRates),
                                              ::testing::Values (Layout::stereo, Layout::monoToStereo),
                                              ::testing::Values (Settings::startPreset, Settings::everythingOn, Settings::allHigh)),
                          [] (const ::testing::TestParamInfo<MatrixParam>& info)
                          {
                              return std::to_string (static_cast<int> (std::get<0> (info.param)))
                                     + (std::get<1> (info.param) == Layout::stereo ? "_stereo" : "_monoToStereo")
                                     + (std::get<2> (info.param) == Settings::startPreset    ? "_start"
                                        : std::get<2> (info.param) == Settings::everythingOn ? "_everythingOn"
                                                                                             : "_allHigh");
                          });

// Some overflows take a second or more to build up (a filter designed above half
// the rate at 16 kHz does), longer than the matrix's short signals.
TEST (HostBattery, SecondsOfVoiceStayBoundedAndAudibleAtEveryRate)
{
    for (const double sampleRate : sampleRates)
        for (const auto settings : { Settings::everythingOn, Settings::allHigh })
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz" + (settings == Settings::allHigh ? ", all high" : ", everything on"));
            auto processor = createInstance();
            applySettings (*processor, settings);
            prepare (*processor, sampleRate, 512);

            // Two seconds up to 48 kHz; the highest rates, far from any corner, need less.
            auto signal = voiceExcerpt (sampleRate, static_cast<int> ((sampleRate <= 48000.0 ? 2.0 : 0.5) * sampleRate));
            AudioCallback callback (*processor);
            callback.run (signal, 512);
            EXPECT_TRUE (callback.health.clean()) << callback.health;
            EXPECT_TRUE (callback.loudness.boundedAndAudible (allowedGain (settings)));
        }
}

// prepareToPlay cannot fail, so a rate below the lowest one the chain runs at
// suspends the processor: hosts' format layers then output silence instead of
// processing, and a caller that processes anyway gets silence, not an overflow.
TEST (HostBattery, RatesBelowTheLowestSuspendTheProcessor)
{
    auto processor = createInstance();
    applyEverythingOn (*processor);
    for (const double sampleRate : { 7999.0, 4000.0, 1000.0, 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (sampleRate);
        prepare (*processor, sampleRate, 256);
        EXPECT_TRUE (processor->isSuspended());

        auto signal = voiceExcerpt (44100.0, 1024);
        AudioCallback callback (*processor);
        callback.run (signal, 256);
        EXPECT_EQ (signal.getMagnitude (0, signal.getNumSamples()), 0.0f);
        EXPECT_EQ (callback.allocations, 0u);
        processor->releaseResources();
    }

    // The lowest rate itself runs, and a suspended processor wakes up when prepared at it.
    prepare (*processor, brumo::PluginProcessor::lowestSampleRate, 256);
    EXPECT_FALSE (processor->isSuspended());
    auto signal = voiceExcerpt (brumo::PluginProcessor::lowestSampleRate, 8000);
    AudioCallback callback (*processor);
    callback.run (signal, 256);
    EXPECT_TRUE (callback.health.clean()) << callback.health;
    EXPECT_TRUE (callback.loudness.boundedAndAudible (allowedGain (Settings::everythingOn)));
    EXPECT_GT (signal.getMagnitude (0, signal.getNumSamples()), 0.01f);
}

// ---------------------------------------------------------------------------
// Block sizes that change from call to call.

TEST (HostBattery, RandomBlockSizesUpToThePreparedMaximum)
{
    for (const auto settings : { Settings::startPreset, Settings::allHigh })
    {
        auto processor = createInstance();
        applySettings (*processor, settings);
        prepare (*processor, 44100.0, 512);

        std::mt19937 random (11);
        std::uniform_int_distribution<int> size (0, 512);
        auto signal = voiceExcerpt (44100.0, 44100);
        AudioCallback callback (*processor);
        for (int start = 0; start < signal.getNumSamples();)
        {
            const int n = std::min (size (random), signal.getNumSamples() - start);
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, n);
            callback.process (block);
            start += n;
        }
        EXPECT_TRUE (callback.health.clean()) << callback.health;
        EXPECT_EQ (callback.allocations, 0u);
    }
}

// A host that sends more samples than it announced must get the same result as if
// it had kept its word and sent them in blocks of the announced size.
TEST (HostBattery, BlockLongerThanPreparedIsProcessedInSlices)
{
    constexpr int prepared = 256;
    for (const int oversized : { 512, 1024, 4096 })
    {
        SCOPED_TRACE (oversized);
        auto oneCall = createInstance();
        auto sliced = createInstance();
        for (auto* p : { oneCall.get(), sliced.get() })
        {
            applyAllHigh (*p);
            prepare (*p, 48000.0, prepared);
        }

        auto a = voiceExcerpt (48000.0, oversized * 3);
        auto b = a;

        AudioCallback callbackA (*oneCall), callbackB (*sliced);
        callbackA.run (a, oversized);
        callbackB.run (b, prepared);

        EXPECT_TRUE (callbackA.health.clean()) << callbackA.health;
        EXPECT_EQ (callbackA.allocations, 0u);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << " sample " << i;
    }

    // A longer block that is not a whole number of prepared blocks ends a slice early; the
    // block-wise stages (the de-esser's levels, the air equaliser's glide) then see other
    // blocks than a host calling with the prepared size gives them, so only health counts.
    for (const int oversized : { 257, 1000 })
    {
        SCOPED_TRACE (oversized);
        auto processor = createInstance();
        applyAllHigh (*processor);
        prepare (*processor, 48000.0, prepared);
        auto signal = voiceExcerpt (48000.0, oversized * 3);
        AudioCallback callback (*processor);
        callback.run (signal, oversized);
        EXPECT_TRUE (callback.health.clean()) << callback.health;
        EXPECT_EQ (callback.allocations, 0u);
    }
}

TEST (HostBattery, EmptyBlocks)
{
    auto processor = createInstance();
    applyAllHigh (*processor);
    prepare (*processor, 48000.0, 128);
    AudioCallback callback (*processor);

    auto signal = voiceExcerpt (48000.0, 1024);
    juce::AudioBuffer<float> empty (2, 0);
    for (int start = 0; start < 1024; start += 128)
    {
        callback.process (empty);
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, 128);
        callback.process (block);
    }
    EXPECT_TRUE (callback.health.clean()) << callback.health;
    EXPECT_EQ (callback.allocations, 0u);
}

// ---------------------------------------------------------------------------
// Lifecycle

TEST (HostBattery, ProcessingRightAfterConstruction)
{
    for (const auto settings : { Settings::startPreset, Settings::allHigh })
    {
        auto processor = createInstance();
        applySettings (*processor, settings);
        auto signal = voiceExcerpt (44100.0, 2048);
        AudioCallback callback (*processor);
        callback.run (signal, 512);
        EXPECT_TRUE (callback.health.clean()) << callback.health;
    }
}

TEST (HostBattery, PrepareReleaseCycles)
{
    {
        auto processor = createInstance();
        processor->releaseResources();  // a release with no prepare before it
        processor->releaseResources();
    }

    auto processor = createInstance();
    applyAllHigh (*processor);
    struct Step { double rate; int blockSize; bool release; Layout layout; };
    const Step steps[] = {
        { 44100.0, 512, true, Layout::stereo },         { 96000.0, 64, true, Layout::stereo },
        { 22050.0, 4096, false, Layout::monoToStereo }, { 192000.0, 31, true, Layout::monoToStereo },
        { 48000.0, 1, false, Layout::stereo },          { 48000.0, 1024, true, Layout::stereo },
        { 176400.0, 441, true, Layout::monoToStereo },  { 88200.0, 256, false, Layout::mono },
        { 44100.0, 100, true, Layout::mono },           { 32000.0, 333, true, Layout::stereo },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.rate) + " Hz, " + juce::String (step.blockSize));
        ASSERT_TRUE (applyLayout (*processor, step.layout));
        prepare (*processor, step.rate, step.blockSize);
        prepare (*processor, step.rate, step.blockSize);  // prepared twice in a row

        auto signal = voiceExcerpt (step.rate, std::max (1024, 2 * step.blockSize), step.layout == Layout::mono ? 1 : 2);
        AudioCallback callback (*processor);
        callback.run (signal, step.blockSize);
        EXPECT_TRUE (callback.health.clean()) << callback.health;
        EXPECT_EQ (callback.allocations, 0u);

        if (step.release)
            processor->releaseResources();
    }
    processor->releaseResources();
}

// ---------------------------------------------------------------------------
// Host state

TEST (HostBattery, StateRoundTripIsByteIdentical)
{
    for (const auto settings : { Settings::startPreset, Settings::allHigh })
    {
        auto original = createInstance();
        // A new instance's tree has no entry for bypass, which its start preset does
        // not list; a restore gives every parameter its entry, as after loading a project.
        restore (*original, stateOf (*original));
        applySettings (*original, settings);
        const auto saved = stateOf (*original);

        auto fresh = createInstance();
        prepare (*fresh, 48000.0, 256);
        restore (*fresh, saved);
        EXPECT_EQ (stateOf (*fresh), saved);
        EXPECT_EQ (parameterValues (*fresh), parameterValues (*original));

        // And once more through a third instance: the bytes are a fixed point.
        auto third = createInstance();
        restore (*third, stateOf (*fresh));
        EXPECT_EQ (stateOf (*third), saved);
    }
}

TEST (HostBattery, HostileStatesChangeNothing)
{
    auto processor = createInstance();
    applyAllHigh (*processor);
    prepare (*processor, 44100.0, 128);

    const auto good = stateOf (*processor);
    const auto values = parameterValues (*processor);

    const auto expectUnchanged = [&] (const juce::MemoryBlock& bytes, const juce::String& what)
    {
        restore (*processor, bytes);
        EXPECT_EQ (parameterValues (*processor), values) << what;
        EXPECT_EQ (stateOf (*processor), good) << what;
    };

    expectUnchanged ({}, "empty");
    processor->setStateInformation (nullptr, 0);
    processor->setStateInformation (good.getData(), 0);

    juce::Random random (99);
    for (int i = 0; i < 3; ++i)
    {
        juce::MemoryBlock noise (1 << 20);
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        expectUnchanged (noise, "1 MB of random bytes #" + juce::String (i));
    }

    for (size_t length = 1; length < good.getSize(); ++length)
        expectUnchanged (juce::MemoryBlock (good.getData(), length), "truncated to " + juce::String ((int) length));

    AudioCallback callback (*processor);
    juce::AudioBuffer<float> block (2, 128);
    EXPECT_EQ (callback.allocations, 0u);
    for (int i = 0; i < 4; ++i)
    {
        block.makeCopyOf (voiceExcerpt (44100.0, 128));
        callback.process (block);
    }
    EXPECT_TRUE (callback.health.clean()) << callback.health;
}

// A flipped bit either breaks the stream (then nothing changes) or gives another
// valid tree (then it is a state like any other); either way every parameter stays
// inside its range and the audio stays clean.
TEST (HostBattery, BitFlippedStates)
{
    auto processor = createInstance();
    applyAllHigh (*processor);
    prepare (*processor, 44100.0, 64);
    const auto good = stateOf (*processor);
    const auto values = parameterValues (*processor);

    std::mt19937 random (5);
    AudioCallback callback (*processor);
    juce::AudioBuffer<float> block (2, 64);
    int accepted = 0;
    for (size_t byte = 0; byte < good.getSize(); ++byte)
    {
        auto flipped = good;
        static_cast<std::uint8_t*> (flipped.getData())[byte] ^= static_cast<std::uint8_t> (1u << (random() % 8));
        restore (*processor, flipped);

        if (parameterValues (*processor) != values)
        {
            ++accepted;
            for (auto* parameter : processor->getParameters())
            {
                const float v = parameter->getValue();
                ASSERT_TRUE (v >= 0.0f && v <= 1.0f) << "byte " << byte << ": " << idOf (parameter) << " = " << v;
            }
            block.makeCopyOf (voiceExcerpt (44100.0, 64));
            callback.process (block);
        }
        restore (*processor, good);
    }
    EXPECT_TRUE (callback.health.clean()) << callback.health;
    EXPECT_EQ (callback.allocations, 0u);
    EXPECT_EQ (parameterValues (*processor), values);
    RecordProperty ("acceptedFlips", accepted);
}

// A state can hold numbers no parameter can take; reading them must not leave a
// parameter outside its range.
TEST (HostBattery, StateWithNonNumbersKeepsParametersInRange)
{
    auto processor = createInstance();
    const auto good = stateOf (*processor);
    auto tree = juce::ValueTree::readFromData (good.getData(), good.getSize());
    ASSERT_TRUE (tree.isValid());

    const juce::var strangeValues[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(), "nan", "-inf", 1e300, -1e300, "",
                                        "not a number" };
    for (const auto& strange : strangeValues)
    {
        SCOPED_TRACE (strange.toString());
        auto bad = tree.createCopy();
        for (auto child : bad)
            child.setProperty ("value", strange, nullptr);

        juce::MemoryBlock bytes;
        juce::MemoryOutputStream out (bytes, false);
        bad.writeToStream (out);
        out.flush();

        auto fresh = createInstance();
        prepare (*fresh, 44100.0, 256);
        restore (*fresh, bytes);
        for (auto* parameter : fresh->getParameters())
        {
            const float v = parameter->getValue();
            EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << idOf (parameter) << " = " << v;
        }

        AudioCallback callback (*fresh);
        auto signal = voiceExcerpt (44100.0, 1024);
        callback.run (signal, 256);
        EXPECT_TRUE (callback.health.clean()) << callback.health;
    }
}

// ---------------------------------------------------------------------------
// Parameters

// Every parameter through its whole range, in random order across parameters, a
// block after each change; each value's text reads back as a value with the same text.
TEST (HostBattery, ParameterFuzzAndTextRoundTrip)
{
    auto processor = createInstance();
    prepare (*processor, 48000.0, 32);

    std::vector<std::pair<juce::AudioProcessorParameter*, float>> moves;
    for (auto* parameter : processor->getParameters())
    {
        if (parameter == processor->getBypassParameter())
            continue;
        const int steps = parameter->isDiscrete() ? parameter->getNumSteps() : 41;
        for (int i = 0; i < steps; ++i)
            moves.emplace_back (parameter, static_cast<float> (i) / static_cast<float> (steps - 1));
    }
    std::mt19937 random (3);
    std::shuffle (moves.begin(), moves.end(), random);

    AudioCallback callback (*processor);
    juce::AudioBuffer<float> block (2, 32);
    const auto& source = voice (48000.0);
    int position = 0;
    for (const auto& [parameter, value] : moves)
    {
        parameter->setValueNotifyingHost (value);

        const auto text = parameter->getText (parameter->getValue(), 1024);
        const auto back = parameter->getValueForText (text);
        const auto backText = parameter->getText (back, 1024);
        EXPECT_TRUE (backText == text || backText.getDoubleValue() == text.getDoubleValue())
            << idOf (parameter) << " at " << value << ": '" << text << "' reads back as '" << backText << "'";

        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, source, c, position, 32);
        position = (position + 32) % (source.getNumSamples() - 32);
        callback.process (block);
    }
    EXPECT_TRUE (callback.health.clean()) << callback.health;
    EXPECT_EQ (callback.allocations, 0u);
}

// Hosts with sample-accurate automation split a block and change parameters between
// the pieces, on the audio thread.
TEST (HostBattery, AutomationBetweenSubBlocks)
{
    auto processor = createInstance();
    applyAllHigh (*processor);
    prepare (*processor, 44100.0, 512);
    const auto& parameters = processor->getParameters();

    std::mt19937 random (17);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    AudioCallback callback (*processor);
    auto signal = voiceExcerpt (44100.0, 44100);
    for (int start = 0; start + 512 <= signal.getNumSamples(); start += 512)
        for (int sub = 0; sub < 512; sub += 32)
        {
            for (int k = 0; k < 3; ++k)
            {
                auto* parameter = parameters[static_cast<int> (random() % static_cast<unsigned> (parameters.size()))];
                if (parameter != processor->getBypassParameter())
                    parameter->setValueNotifyingHost (value (random));
            }
            juce::AudioBuffer<float> piece (signal.getArrayOfWritePointers(), 2, start + sub, 32);
            callback.process (piece);
        }
    EXPECT_TRUE (callback.health.clean()) << callback.health;
    EXPECT_EQ (callback.allocations, 0u);
}

// ---------------------------------------------------------------------------
// Input that no microphone produces

TEST (HostBattery, OutputRecoversFromNonFiniteInput)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    const float poison[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1e30f, -3e38f };

    for (const auto settings : { Settings::startPreset, Settings::allHigh })
    {
        auto processor = createInstance();
        applySettings (*processor, settings);
        prepare (*processor, rate, blockSize);
        AudioCallback callback (*processor);

        auto signal = voiceExcerpt (rate, static_cast<int> (rate * 1.5));
        constexpr int poisonedBlocks[] = { 8, 9, 12 };
        for (const int b : poisonedBlocks)
            for (int c = 0; c < 2; ++c)
                for (int i = c; i < blockSize; i += 7)
                    signal.setSample (c, b * blockSize + i, poison[(i + b) % 5]);

        int lastBadBlock = -1;
        const int numBlocks = signal.getNumSamples() / blockSize;
        for (int b = 0; b < numBlocks; ++b)
        {
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, b * blockSize, blockSize);
            callback.process (block);
            SampleHealth h;
            h.scan (block);
            if (! h.clean())
                lastBadBlock = b;
        }

        // The input is clean again from block 13; allow a quarter of a second.
        const int bound = 13 + static_cast<int> (0.25 * rate / blockSize);
        EXPECT_LE (lastBadBlock, bound) << "output still not finite " << (lastBadBlock - 12) * blockSize / rate
                                        << " s after the last bad input sample";
        EXPECT_EQ (callback.allocations, 0u);
    }
}

// ---------------------------------------------------------------------------
// Other threads. These also run under ThreadSanitizer in CI.

namespace
{
// Runs `blocks` blocks on a thread of its own while `other` runs on the calling
// thread: at least `minimumCalls` times, and on until the audio thread is done.
template <typename Other>
AudioCallback runAlongside (juce::AudioProcessor& processor, int blocks, int blockSize, double rate, int minimumCalls,
                           Other&& other)
{
    AudioCallback callback (processor);
    std::atomic<bool> done { false };
    const auto signal = voiceExcerpt (rate, blockSize * 16);
    juce::AudioBuffer<float> block (2, blockSize);
    std::thread audio ([&]
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, signal, c, (b % 16) * blockSize, blockSize);
            callback.process (block);
        }
        done = true;
    });

    for (int i = 0; i < minimumCalls || ! done; ++i)
    {
        other (i);
        std::this_thread::yield();
    }
    audio.join();
    return callback;
}
} // namespace

TEST (HostBatteryThreads, AutomationFromAnotherThread)
{
    auto processor = createInstance();
    applyAllHigh (*processor);
    prepare (*processor, 44100.0, 256);
    const auto& parameters = processor->getParameters();

    // The five parameters that retune filters under the callback lock come up most.
    std::vector<juce::AudioProcessorParameter*> retuning;
    for (auto* parameter : parameters)
        for (const char* id : { "band1Gain", "band2Gain", "band3Gain", "deesserThreshold", "telephone" })
            if (idOf (parameter) == id)
                retuning.push_back (parameter);
    ASSERT_EQ (retuning.size(), 5u);

    std::mt19937 random (23);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    const auto callback = runAlongside (*processor, 300, 256, 44100.0, 2000, [&] (int i)
    {
        auto* parameter = (i % 2 == 0) ? retuning[random() % retuning.size()]
                                       : parameters[static_cast<int> (random() % static_cast<unsigned> (parameters.size()))];
        if (parameter == processor->getBypassParameter())
            return;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value (random));
        parameter->endChangeGesture();
        if (i % 64 == 0)
            stateOf (*processor);  // hosts save while automation plays
    });

    EXPECT_TRUE (callback.health.clean()) << callback.health;
    EXPECT_EQ (callback.allocations, 0u);
}

TEST (HostBatteryThreads, StateRestoredWhileProcessing)
{
    auto processor = createInstance();
    const auto startState = stateOf (*processor);
    applyAllHigh (*processor);
    const auto highState = stateOf (*processor);
    prepare (*processor, 48000.0, 128);

    const auto callback = runAlongside (*processor, 300, 128, 48000.0, 100, [&] (int i)
    {
        restore (*processor, (i % 2 == 0) ? startState : highState);
    });

    EXPECT_TRUE (callback.health.clean()) << callback.health;
    EXPECT_EQ (callback.allocations, 0u);
}
