#pragma once

#include "engine/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>

// Checks shared by the fuzz targets and the test suite, which replays the fuzzers'
// seed and regression inputs: whatever bytes arrive, the processor must come out
// with every parameter inside its range and keep producing finite audio.
namespace aurelo::fuzz
{
// Prepares `processor` the way the checks expect (48 kHz, blocks of 256).
void prepareForChecks (juce::AudioProcessor& processor);

// Every parameter finite and within 0..1, one block of a tone processed to finite
// samples. Returns a description of the first broken rule, empty when all hold.
juce::String checkProcessor (juce::AudioProcessor& processor);

// Hands the bytes to setStateInformation, then checkProcessor.
juce::String restoreStateAndCheck (juce::AudioProcessor& processor, const void* data, std::size_t size);

// Reads the file as a preset file; when that gives a preset, loads it through the
// processor's preset manager, as the editor's load dialog does, then checkProcessor.
juce::String readPresetAndCheck (brumo::PluginProcessor& processor, const juce::File& file);
} // namespace aurelo::fuzz
