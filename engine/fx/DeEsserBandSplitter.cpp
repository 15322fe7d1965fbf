#include "engine/fx/DeEsserBandSplitter.h"

#include "engine/FilterFrequency.h"

#include <algorithm>

namespace brumo
{
namespace
{
void runBandPass (juce::dsp::IIR::Filter<float>& filter, const float* input, float* output, int numSamples) noexcept
{
    const float* inputs[] = { input };
    float* outputs[] = { output };
    juce::dsp::AudioBlock<const float> in (inputs, 1, static_cast<size_t> (numSamples));
    juce::dsp::AudioBlock<float> out (outputs, 1, static_cast<size_t> (numSamples));
    filter.process (juce::dsp::ProcessContextNonReplacing<float> (in, out));
}
} // namespace

DeEsserBandSplitter::DeEsserBandSplitter() = default;

void DeEsserBandSplitter::prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;
    preparedChannels = std::clamp (numChannels, 0, maxChannels);

    const juce::dsp::ProcessSpec monoSpec { sampleRate, static_cast<juce::uint32> (std::max (maximumBlockSize, 0)), 1 };

    for (int c = 0; c < maxChannels; ++c)
    {
        // Assigning into the existing sets keeps them shared with nothing else and
        // changes the order before prepare resizes the filter state.
        *body[(size_t) c].coefficients = Coefficients::makeBandPass (sampleRate, limitDesignFrequency (300.0f, sampleRate), 0.5f);
        *upper[(size_t) c].coefficients = Coefficients::makeBandPass (sampleRate, limitDesignFrequency (8300.0f, sampleRate), 0.9f);
        *lower[(size_t) c].coefficients = Coefficients::makeBandPass (sampleRate, limitDesignFrequency (4200.0f, sampleRate), 1.1f);

        body[(size_t) c].prepare (monoSpec);
        upper[(size_t) c].prepare (monoSpec);
        lower[(size_t) c].prepare (monoSpec);
    }
}

void DeEsserBandSplitter::reset()
{
    for (int c = 0; c < maxChannels; ++c)
    {
        body[(size_t) c].reset();
        upper[(size_t) c].reset();
        lower[(size_t) c].reset();
    }
}

void DeEsserBandSplitter::process (const juce::AudioBuffer<float>& input,
                                   juce::AudioBuffer<float>& bodyBand,
                                   juce::AudioBuffer<float>& upperBand,
                                   juce::AudioBuffer<float>& lowerBand,
                                   int numChannels,
                                   int numSamples) noexcept
{
    const int channels = std::min (numChannels, preparedChannels);

    for (int c = 0; c < channels; ++c)
    {
        const float* in = input.getReadPointer (c);
        runBandPass (body[(size_t) c], in, bodyBand.getWritePointer (c), numSamples);
        runBandPass (upper[(size_t) c], in, upperBand.getWritePointer (c), numSamples);
        runBandPass (lower[(size_t) c], in, lowerBand.getWritePointer (c), numSamples);
    }
}
} // namespace brumo
