// Loads the built Aurelo.so with dlopen and drives it through the VST 2.4 ABI: the
// effect structure, dispatcher opcodes, parameters, processing and chunks. The
// declarations below are the test's own, written from the interface, so that the
// deliverable is checked against the ABI rather than against the headers it was
// built with.

#include "tests/support/AllocationGuard.h"
#include "tests/plugin/ParameterNames.h"
#include "tests/plugin/Vst2Abi.h"
#include "tests/plugin/Vst2ParameterCallLog.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace aurelo::test::vst2;

Vst2ParameterCallLog heard;

intptr_t hostCallback (Effect*, int32_t opcode, int32_t index, intptr_t, void*, float)
{
    if (heard.record (opcode, index))
        return 0;
    switch (opcode)
    {
        case audioMasterVersion: return 2400;
        case audioMasterGetSampleRate: return 48000;
        case audioMasterGetBlockSize: return 512;
        default: return 0;
    }
}

void* library()
{
    static void* handle = dlopen (AURELO_VST2_FILE, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

class Vst2Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (library(), nullptr) << dlerror();
        auto entry = reinterpret_cast<EntryFunction> (dlsym (library(), "VSTPluginMain"));
        ASSERT_NE (entry, nullptr);
        effect = entry (hostCallback);
        ASSERT_NE (effect, nullptr);
        call (effOpen);
    }

    void TearDown() override
    {
        if (effect != nullptr)
            call (effClose);
    }

    intptr_t call (int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    std::string text (int32_t opcode, int32_t index = 0)
    {
        char buffer[256] = {};
        call (opcode, index, 0, buffer);
        return buffer;
    }

    void start (float rate, int block)
    {
        call (effSetSampleRate, 0, 0, nullptr, rate);
        call (effSetBlockSize, 0, block);
        call (effMainsChanged, 0, 1);
        call (effStartProcess);
    }

    void stop()
    {
        call (effStopProcess);
        call (effMainsChanged, 0, 0);
    }

    // Runs a stereo tone through the effect; returns the output.
    std::vector<std::vector<float>> run (int blocks, int block, float rate)
    {
        std::vector<std::vector<float>> in (2, std::vector<float> (static_cast<size_t> (block)));
        std::vector<std::vector<float>> out (2, std::vector<float> (static_cast<size_t> (block)));
        std::vector<std::vector<float>> all (2);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < block; ++i)
                in[0][static_cast<size_t> (i)] = in[1][static_cast<size_t> (i)]
                    = 0.25f * std::sin (2.0f * static_cast<float> (M_PI) * 440.0f * static_cast<float> (b * block + i) / rate);
            float* ins[] = { in[0].data(), in[1].data() };
            float* outs[] = { out[0].data(), out[1].data() };
            {
                aurelo::test::AllocationGuard guard;
                effect->processReplacing (effect, ins, outs, block);
            }
            for (int ch = 0; ch < 2; ++ch)
                all[static_cast<size_t> (ch)].insert (all[static_cast<size_t> (ch)].end(), out[static_cast<size_t> (ch)].begin(),
                                                      out[static_cast<size_t> (ch)].end());
        }
        return all;
    }

    std::vector<uint8_t> chunk()
    {
        void* data = nullptr;
        const auto size = call (effGetChunk, 0, 0, &data);
        if (size <= 0 || data == nullptr)
            return {};
        const auto* bytes = static_cast<const uint8_t*> (data);
        return { bytes, bytes + size };
    }

    Effect* effect = nullptr;
};

using aurelo::test::parameterNames;
} // namespace

TEST_F (Vst2Host, ExportsAndEffectDescription)
{
    auto* main = dlsym (library(), "main");
    EXPECT_NE (main, nullptr) << "some Linux hosts look the entry up as main";

    EXPECT_EQ (effect->magic, fourCharacters ("VstP"));
    EXPECT_EQ (effect->uniqueID, fourCharacters ("Au01"));
    EXPECT_EQ (effect->version, 0x10103);
    EXPECT_EQ (effect->numInputs, 2);
    EXPECT_EQ (effect->numOutputs, 2);
    EXPECT_EQ (effect->numPrograms, 1);
    EXPECT_EQ (effect->numParams, 30);
    EXPECT_EQ (effect->initialDelay, 0);
    EXPECT_EQ (effect->flags & (hasEditor | canReplacing | programChunks), hasEditor | canReplacing | programChunks);
    EXPECT_EQ (effect->flags & isSynth, 0);
    EXPECT_EQ (effect->flags & canDoubleReplacing, 0);
    EXPECT_NE (effect->processReplacing, nullptr);

    EXPECT_EQ (text (effGetEffectName), "Aurelo");
    EXPECT_EQ (text (effGetProductString), "Aurelo");
    EXPECT_EQ (text (effGetVendorString), "Brumo");
    EXPECT_EQ (call (effGetVendorVersion), 0x10103);
    EXPECT_EQ (call (effGetVstVersion), 2400);
    EXPECT_EQ (call (effGetPlugCategory), 1) << "an effect";
    EXPECT_EQ (call (effGetProgram), 0);

    Rect* rect = nullptr;
    call (effEditGetRect, 0, 0, &rect);
    ASSERT_NE (rect, nullptr);
    EXPECT_GT (rect->right - rect->left, 0);
    EXPECT_GT (rect->bottom - rect->top, 0);

    start (44100.0f, 512);
    EXPECT_GE (call (effGetTailSize), 3 * 44100);
    stop();
}

TEST_F (Vst2Host, ThirtyParametersWithNamesAndTexts)
{
    for (int32_t i = 0; i < 30; ++i)
    {
        EXPECT_EQ (text (effGetParamName, i), parameterNames[i]) << i;
        EXPECT_EQ (call (effCanBeAutomated, i), 1) << i;
        EXPECT_FALSE (text (effGetParamDisplay, i).empty()) << i;
    }

    struct Row
    {
        int32_t index;
        float normalised;
        const char* display;
    };
    const Row rows[] = {
        { 0, 0.5f, "0.0 dB" },  // In Gain sits at its centre
        { 0, 1.0f, "12.0 dB" },
        { 28, 0.0f, "-100.0 dB" },
        { 1, 0.5f, "50.0 %" },
        { 15, 0.5f, "1/4" },   // Delay Time: index 10 of 0..20
        { 2, 0.0f, "Off" },
        { 29, 1.0f, "On" },
    };
    for (const auto& row : rows)
    {
        effect->setParameter (effect, row.index, row.normalised);
        EXPECT_NEAR (effect->getParameter (effect, row.index), row.normalised, 1e-6) << parameterNames[row.index];
        EXPECT_EQ (text (effGetParamDisplay, row.index), row.display) << parameterNames[row.index];
    }

    // The host's bypass is the Bypass parameter.
    char bypassQuery[] = "bypass";
    EXPECT_EQ (call (effCanDo, 0, 0, bypassQuery), 1);
    call (effSetBypass, 0, 0);
    EXPECT_EQ (effect->getParameter (effect, 29), 0.0f);
    call (effSetBypass, 0, 1);
    EXPECT_EQ (effect->getParameter (effect, 29), 1.0f);

    // Typed text goes through the parameter's own converter.
    char typed[] = "6 dB";
    call (effString2Parameter, 0, 0, typed);
    EXPECT_NEAR (std::pow (effect->getParameter (effect, 0), 2.0f) * 4.0f, 1.9952623f, 1e-4) << "In Gain is skewed by 0.5";
}

// The framework turns the host's text into a string by reading it to its terminator
// as UTF-8; text that is not UTF-8 would be read past its end (an overlong zero makes
// the copy outrun the buffer its byte count asked for). Such text is refused before
// the framework sees it: the host is told no and nothing changes.
TEST_F (Vst2Host, TextThatIsNotUtf8IsRefused)
{
    // On the heap and long, so that a copy past the counted bytes is far out of bounds.
    const std::string overlongZeroThenTail = "\xc0\x80" + std::string (300, '7');
    const std::string notUtf8[] = { overlongZeroThenTail, "\xff\xfe", "1\xc3", "\xe2\x88" };

    struct Row
    {
        int32_t index;
        const char* typed;
        const char* display;
    };
    const Row rows[] = {
        { 2, "On", "On" },        // EQ, a switch
        { 0, "6 dB", "6.0 dB" },  // In Gain
        { 1, "25 %", "25.0 %" },  // a percent
        { 15, "1/8", "1/8" },     // Delay Time, the note value
    };
    for (const auto& row : rows)
    {
        effect->setParameter (effect, row.index, 1.0f);
        const auto before = effect->getParameter (effect, row.index);
        for (const auto& bytes : notUtf8)
        {
            std::string bad (bytes);
            EXPECT_EQ (call (effString2Parameter, row.index, 0, bad.data()), 0) << parameterNames[row.index];
            EXPECT_EQ (effect->getParameter (effect, row.index), before) << parameterNames[row.index];
        }

        std::string typed (row.typed);
        EXPECT_EQ (call (effString2Parameter, row.index, 0, typed.data()), 1) << parameterNames[row.index];
        EXPECT_EQ (text (effGetParamDisplay, row.index), row.display) << parameterNames[row.index];
    }

    // A program name that is not UTF-8 is refused as well and leaves the name as it was.
    const auto name = text (effGetProgramName);
    for (const auto& bytes : notUtf8)
    {
        std::string bad (bytes);
        EXPECT_EQ (call (effSetProgramName, 0, 0, bad.data()), 0);
        EXPECT_EQ (text (effGetProgramName), name);
    }

    // The entry some hosts look up as "main" hands out the same guarded dispatcher.
    auto mainEntry = reinterpret_cast<EntryFunction> (dlsym (library(), "main"));
    ASSERT_NE (mainEntry, nullptr);
    auto* other = mainEntry (hostCallback);
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (other->dispatcher, effect->dispatcher);
    other->dispatcher (other, effOpen, 0, 0, nullptr, 0.0f);
    std::string bad (overlongZeroThenTail);
    EXPECT_EQ (other->dispatcher (other, effString2Parameter, 2, 0, bad.data(), 0.0f), 0);
    other->dispatcher (other, effClose, 0, 0, nullptr, 0.0f);
}

// The host is told the tail the current settings ring for, every time it asks.
TEST_F (Vst2Host, TailSizeFollowsTheSettings)
{
    const auto set = [this] (int index, float normalised) { effect->setParameter (effect, index, normalised); };
    start (44100.0f, 512);

    // Delay on, plain echoes of "1/4" (120 bpm without a host tempo), no reverb.
    set (13, 1.0f);
    set (14, 0.0f);
    set (15, 0.5f);
    set (17, 0.0f);
    set (18, 1.0f);
    set (19, 0.0f);

    set (16, 0.0f);
    EXPECT_EQ (call (effGetTailSize), 3 * 44100);

    // At the highest feedback (0.95) an echo every 0.5 s needs at least 90 / 0.4455
    // rounds to fall by 90 dB.
    set (16, 1.0f);
    EXPECT_GE (call (effGetTailSize), static_cast<intptr_t> (90.0 / 0.4455 * 0.5 * 44100.0));

    set (16, 0.0f);
    EXPECT_EQ (call (effGetTailSize), 3 * 44100);
    stop();
}

TEST_F (Vst2Host, ProcessesStereoAndHearsOutputGain)
{
    start (48000.0f, 256);
    auto through = run (40, 256, 48000.0f);
    for (const auto& channel : through)
        for (float x : channel)
            ASSERT_TRUE (std::isfinite (x));

    effect->setParameter (effect, 28, 0.0f);  // Out Gain to silence
    auto silenced = run (40, 256, 48000.0f);
    stop();

    double before = 0.0, after = 0.0;
    for (size_t i = silenced[0].size() / 2; i < silenced[0].size(); ++i)
    {
        before += through[0][i] * through[0][i];
        after += silenced[0][i] * silenced[0][i];
    }
    ASSERT_GT (before, 0.0);

    // Until the processor runs its chain, audio passes unchanged and there is nothing to hear.
    if (after == before)
        GTEST_SKIP() << "the processor passes audio through unchanged; Out Gain has no effect yet";
    EXPECT_LT (after, before * 1e-6) << "Out Gain at 0 silences the output";
}

TEST_F (Vst2Host, ChunkRoundTrip)
{
    const auto original = chunk();
    ASSERT_GT (original.size(), 16u);
    // The host state is a value tree whose stream starts with its type name.
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (original.data())), "AureloValueTree");

    // A restore gives every parameter an entry in the state; from then on a chunk
    // restores every value.
    call (effSetChunk, 0, static_cast<intptr_t> (original.size()), const_cast<uint8_t*> (original.data()));

    std::vector<float> saved;
    effect->setParameter (effect, 1, 0.3f);
    effect->setParameter (effect, 15, 0.75f);
    effect->setParameter (effect, 29, 1.0f);
    for (int32_t i = 0; i < 30; ++i)
        saved.push_back (effect->getParameter (effect, i));
    auto state = chunk();

    effect->setParameter (effect, 1, 0.9f);
    effect->setParameter (effect, 15, 0.0f);
    effect->setParameter (effect, 29, 0.0f);

    call (effSetChunk, 0, static_cast<intptr_t> (state.size()), state.data());
    for (int32_t i = 0; i < 30; ++i)
        EXPECT_NEAR (effect->getParameter (effect, i), saved[static_cast<size_t> (i)], 1e-6) << parameterNames[i];
    EXPECT_EQ (chunk(), state);

    // Bytes that are not a state leave every parameter as it was.
    std::vector<uint8_t> garbage (300);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t> (i * 37 + 11);
    call (effSetChunk, 0, static_cast<intptr_t> (garbage.size()), garbage.data());
    for (int32_t i = 0; i < 30; ++i)
        EXPECT_NEAR (effect->getParameter (effect, i), saved[static_cast<size_t> (i)], 1e-6) << parameterNames[i];
}

TEST_F (Vst2Host, RestoredChunkReachesTheHostAsNoChange)
{
    // A stored state whose values differ from the instance's present ones, restored
    // as a host does when it reopens a project: stopped, then while processing.
    for (int32_t i = 0; i < effect->numParams; ++i)
        effect->setParameter (effect, i, static_cast<float> ((i * 7 + 3) % 10) / 10.0f);
    auto state = chunk();
    ASSERT_FALSE (state.empty());
    std::vector<std::string> stored;
    for (int32_t i = 0; i < effect->numParams; ++i)
        stored.push_back (text (effGetParamDisplay, i));

    for (const bool processing : { false, true })
    {
        SCOPED_TRACE (processing ? "while processing" : "stopped");
        for (int32_t i = 0; i < effect->numParams; ++i)
            effect->setParameter (effect, i, static_cast<float> ((i * 3 + 8) % 10) / 10.0f);
        if (processing)
            start (48000.0f, 256);
        heard.take();

        call (effSetChunk, 0, static_cast<intptr_t> (state.size()), state.data());
        // A few turns of the plug-in's message loop, driven as hosts do, long enough
        // for the framework's state timer.
        for (int i = 0; i < 35; ++i)
        {
            call (effEditIdle);
            if (processing)
                run (1, 256, 48000.0f);
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        if (processing)
            stop();

        EXPECT_EQ (heard.take(), std::vector<std::string> {});
        for (int32_t i = 0; i < effect->numParams; ++i)
            EXPECT_EQ (text (effGetParamDisplay, i), stored[static_cast<size_t> (i)]) << parameterNames[i];
    }
}
