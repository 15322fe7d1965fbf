/*
 * Implements the checks shared by the fuzz targets and the corpus tests. A processor is prepared
 * at 48 kHz with blocks of 256. Hostile bytes then reach it either as host state or as a preset
 * file. After each, every parameter must read within 0..1, and one stereo tone block must process
 * to finite samples.
 */
#include "tests/fuzz/HostileInput.h"

#include "presets/PresetManager.h"

#include <climits>
#include <cmath>

namespace aurelo::fuzz
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
} // namespace

void prepareForChecks (juce::AudioProcessor& processor)
{
    // The rate and block size are recorded on the processor first, so anything reading them sees
    // the same values prepareToPlay receives.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

juce::String checkProcessor (juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const float value = parameter->getValue();
        // Written as a negated range test, so NaN, for which every comparison is false, fails as
        // well.
        if (! (value >= 0.0f && value <= 1.0f))
            return parameter->getName (100) + " left at " + juce::String (value);
    }

    // Two channels of exactly the prepared block size, so processBlock never gets more samples
    // than prepareToPlay allowed for.
    juce::AudioBuffer<float> block (2, blockSize);
    for (int i = 0; i < blockSize; ++i)
    {
        // A 0.5-amplitude sine at 0.0577 radians per sample, about 441 Hz at 48 kHz. The right
        // channel is its negative.
        const auto x = 0.5f * static_cast<float> (std::sin (0.0577 * i));
        block.setSample (0, i, x);
        block.setSample (1, i, -x);
    }

    juce::MidiBuffer midi;
    processor.processBlock (block, midi);

    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < blockSize; ++i)
            if (! std::isfinite (block.getSample (c, i)))
                return "non-finite output at channel " + juce::String (c) + ", sample " + juce::String (i);

    return {};
}

juce::String restoreStateAndCheck (juce::AudioProcessor& processor, const void* data, std::size_t size)
{
    // setStateInformation takes an int size, so an input larger than INT_MAX offers only its first
    // INT_MAX bytes.
    processor.setStateInformation (data, static_cast<int> (std::min<std::size_t> (size, INT_MAX)));
    return checkProcessor (processor);
}
juce::String readPresetAndCheck (brumo::PluginProcessor& processor, const juce::File& file)
{
    const auto preset = brumo::PresetManager::readPresetFile (file);
    // A file that does not read as a valid preset leaves the processor as it was, and the check
    // still runs on that state.
    if (preset.isValid())
        processor.presetManager.loadPreset (preset);
    return checkProcessor (processor);
}
} // namespace aurelo::fuzz
