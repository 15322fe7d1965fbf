/*
 * Gives the tests the function types, the effect structure, the flag bits and the opcode numbers
 * they need to drive the plug-in with no SDK headers. The entry point takes a HostCallback and
 * returns an Effect. The host then reaches everything through that Effect's function pointers,
 * sending each Opcode through dispatcher and answering HostOpcode values in its callback. The
 * static_assert fails the build if the structure's layout drifts from the binary one.
 */
#pragma once

// The part of the VST 2.4 plug-in ABI that the host tests use, written from the
// interface rather than taken from the headers the deliverable was built with, so
// that the deliverable is checked against the ABI itself.

#include <cstddef>
#include <cstdint>

namespace aurelo::test::vst2
{
struct Effect;
using HostCallback = intptr_t (*) (Effect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
using Dispatcher = intptr_t (*) (Effect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
using ProcessFunction = void (*) (Effect*, float** inputs, float** outputs, int32_t frames);
using ProcessDoubleFunction = void (*) (Effect*, double** inputs, double** outputs, int32_t frames);
using SetParameterFunction = void (*) (Effect*, int32_t index, float value);
using GetParameterFunction = float (*) (Effect*, int32_t index);
using EntryFunction = Effect* (*) (HostCallback);

struct Effect
{
    int32_t magic;
    Dispatcher dispatcher;
    ProcessFunction processAccumulating;
    SetParameterFunction setParameter;
    GetParameterFunction getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t reserved1;
    intptr_t reserved2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    ProcessFunction processReplacing;
    ProcessDoubleFunction processDoubleReplacing;
    // Reserved tail that brings the structure to the 192 bytes the static_assert below checks.
    char future[56];
};
// These offsets assume 8-byte pointers. For example, the 4-byte magic is padded to 8, so
// dispatcher starts at 8, and the four pointers end at 40, where numPrograms begins. Likewise,
// after flags at 56, padding aligns reserved1 to 64.
static_assert (offsetof (Effect, dispatcher) == 8 && offsetof (Effect, numPrograms) == 40
               && offsetof (Effect, flags) == 56 && offsetof (Effect, object) == 96 && offsetof (Effect, uniqueID) == 112
               && offsetof (Effect, processReplacing) == 120 && sizeof (Effect) == 192);

struct Rect
{
    int16_t top, left, bottom, right;
};

// Packs the four characters big-endian, first character in the top byte, so "ABCD" gives
// 0x41424344. The fifth array slot is the terminator and is not read.
constexpr int32_t fourCharacters (const char (&c)[5])
{
    return (int32_t (c[0]) << 24) | (int32_t (c[1]) << 16) | (int32_t (c[2]) << 8) | int32_t (c[3]);
}

enum Flags : int32_t
{
    hasEditor = 1 << 0,
    canReplacing = 1 << 4,
    programChunks = 1 << 5,
    isSynth = 1 << 8,
    canDoubleReplacing = 1 << 12,
};

// Only each enumerator's numeric value matters to the ABI, so the listing order carries no
// meaning; effSetBypass (44) sits among far smaller numbers.
enum Opcode : int32_t
{
    effOpen = 0,
    effClose = 1,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effSetBypass = 44,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effGetChunk = 23,
    effSetChunk = 24,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetPlugCategory = 35,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effCanDo = 51,
    effGetTailSize = 52,
    effGetVstVersion = 58,
    effStartProcess = 71,
    effStopProcess = 72,
};

enum HostOpcode : int32_t
{
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterIdle = 3,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
    audioMasterCanDo = 37,
    audioMasterUpdateDisplay = 42,
};

} // namespace aurelo::test::vst2
