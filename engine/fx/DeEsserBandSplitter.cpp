/*
 * Makes three band-passed copies of up to two input channels, centred at 300 Hz, 8300 Hz and 4200
 * Hz. prepare must run before process because it designs the coefficients, clamps the channel
 * count and sizes the filters. process then gives all three bands and the channel pointers to
 * IirCascade::processParallel in one call. reset clears only the running state and keeps the
 * coefficients.
 */
#include "engine/fx/DeEsserBandSplitter.h"

#include "engine/FilterFrequency.h"
#include "engine/filters/IirCascade.h"

#include <algorithm>

namespace brumo
{
DeEsserBandSplitter::DeEsserBandSplitter() = default;

void DeEsserBandSplitter::prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;
    // Six channels become 2 and a negative count becomes 0; with 0, process writes nothing.
    preparedChannels = std::clamp (numChannels, 0, maxChannels);

    // Assigning into the existing sets keeps them allocation-free from here on.
    *body.state = Coefficients::makeBandPass (sampleRate, limitDesignFrequency (300.0f, sampleRate), 0.5f);
    *upper.state = Coefficients::makeBandPass (sampleRate, limitDesignFrequency (8300.0f, sampleRate), 0.9f);
    *lower.state = Coefficients::makeBandPass (sampleRate, limitDesignFrequency (4200.0f, sampleRate), 1.1f);

    // A negative block size becomes 0 rather than wrapping to a huge unsigned value.
    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (std::max (maximumBlockSize, 0)),
                                        static_cast<juce::uint32> (preparedChannels) };
    body.prepare (spec);
    upper.prepare (spec);
    lower.prepare (spec);
}

void DeEsserBandSplitter::reset()
{
    body.reset();
    upper.reset();
    lower.reset();
}

void DeEsserBandSplitter::process (const juce::AudioBuffer<float>& input,
                                   juce::AudioBuffer<float>& bodyBand,
                                   juce::AudioBuffer<float>& upperBand,
                                   juce::AudioBuffer<float>& lowerBand,
                                   int numChannels,
                                   int numSamples) noexcept
{
    // Channels beyond those prepared are left unwritten; e.g. a call for 2 after preparing 1
    // filters 1.
    const int channels = std::min (numChannels, preparedChannels);
    if (channels <= 0)
        return;

    StereoIirFilter* const bands[] = { &body, &upper, &lower };
    // With one channel, index 1 is never fetched, so mono buffers only need channel 0.
    float* const bodyOut[] = { bodyBand.getWritePointer (0), channels > 1 ? bodyBand.getWritePointer (1) : nullptr };
    float* const upperOut[] = { upperBand.getWritePointer (0), channels > 1 ? upperBand.getWritePointer (1) : nullptr };
    float* const lowerOut[] = { lowerBand.getWritePointer (0), channels > 1 ? lowerBand.getWritePointer (1) : nullptr };
    float* const* const outputs[] = { bodyOut, upperOut, lowerOut };
    const float* const in[] = { input.getReadPointer (0), channels > 1 ? input.getReadPointer (1) : nullptr };

    // bands and outputs pair up by position (body, upper, lower), and 3 is their count.
    IirCascade::processParallel (bands, 3, in, outputs, channels, numSamples);
}
} // namespace brumo
