#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// The check shared by the audio file fuzz target and the test suite, which replays
// its seed and regression inputs: whatever bytes arrive as an input file, the render
// tool's reader either refuses them with a reason or reads a bounded number of frames.
namespace aurelo::fuzz
{
// Opens the bytes as the render tool opens its input and reads every frame, block by
// block. Returns a description of the first broken rule, empty when all hold.
juce::String readAudioFileAndCheck (const void* data, std::size_t size);
} // namespace aurelo::fuzz
