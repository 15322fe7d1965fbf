/*
 * Prepares, clears and runs one StereoIirFilter, with its processing handed to IirCascade as a
 * series of one.
 */
#include "engine/filters/StereoIirFilter.h"

#include "engine/filters/IirCascade.h"

#include <algorithm>

namespace brumo
{
void StereoIirFilter::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    jassert (spec.numChannels <= static_cast<juce::uint32> (maxChannels));
    // Channel counts above two are clamped after the debug assertion, so only two are ever
    // processed.
    numChannels = static_cast<int> (std::min (spec.numChannels, static_cast<juce::uint32> (maxChannels)));
    reset();
}

void StereoIirFilter::reset() noexcept
{
    for (auto& channel : memory)
        channel.fill (0.0f);
}

void StereoIirFilter::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    StereoIirFilter* const single[] = { this };
    IirCascade::process (single, 1, context.getOutputBlock());
}
} // namespace brumo
