#include "engine/reverb/BandLimitingFilters.h"

namespace brumo
{
BandLimitingFilters::BandLimitingFilters()
{
    lowPass.update (sampleRate);
    highPass.update (sampleRate);
}

void BandLimitingFilters::Filter::update (double rate) noexcept
{
    g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoff / rate));
    R2 = static_cast<float> (1.0 / resonance);
    h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
}

void BandLimitingFilters::Filter::snapToZero (size_t channels) noexcept
{
    for (size_t c = 0; c < channels; ++c)
    {
        juce::dsp::util::snapToZero (s1[c]);
        juce::dsp::util::snapToZero (s2[c]);
    }
}

void BandLimitingFilters::prepare (const juce::dsp::ProcessSpec& spec)
{
    jassert (spec.numChannels <= maxChannels);
    sampleRate = spec.sampleRate;
    numChannels = std::min (static_cast<size_t> (spec.numChannels), maxChannels);
    reset();
    lowPass.update (sampleRate);
    highPass.update (sampleRate);
}

void BandLimitingFilters::setLowPass (float cutoffHz, float resonance)
{
    lowPass.cutoff = cutoffHz;
    lowPass.resonance = resonance;
    lowPass.update (sampleRate);
}

void BandLimitingFilters::setHighPass (float cutoffHz, float resonance)
{
    highPass.cutoff = cutoffHz;
    highPass.resonance = resonance;
    highPass.update (sampleRate);
}

void BandLimitingFilters::reset() noexcept
{
    for (auto* filter : { &lowPass, &highPass })
    {
        filter->s1.fill (0.0f);
        filter->s2.fill (0.0f);
    }
}

namespace
{
// One state-variable step; `lowPassOut` picks the low-pass output, else the high-pass.
template <bool lowPassOut>
inline float step (float input, float g, float h, float R2, float& s1, float& s2) noexcept
{
    const auto yHP = h * (input - s1 * (g + R2) - s2);

    const auto yBP = yHP * g + s1;
    s1 = yHP * g + yBP;

    const auto yLP = yBP * g + s2;
    s2 = yBP * g + yLP;

    return lowPassOut ? yLP : yHP;
}
} // namespace

void BandLimitingFilters::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto channels = std::min (block.getNumChannels(), numChannels);
    const auto n = block.getNumSamples();
    const auto& lp = lowPass;
    const auto& hp = highPass;

    if (channels == 2)
    {
        auto* left = block.getChannelPointer (0);
        auto* right = block.getChannelPointer (1);
        auto lp1l = lowPass.s1[0], lp2l = lowPass.s2[0], lp1r = lowPass.s1[1], lp2r = lowPass.s2[1];
        auto hp1l = highPass.s1[0], hp2l = highPass.s2[0], hp1r = highPass.s1[1], hp2r = highPass.s2[1];
        for (size_t i = 0; i < n; ++i)
        {
            left[i] = step<false> (step<true> (left[i], lp.g, lp.h, lp.R2, lp1l, lp2l), hp.g, hp.h, hp.R2, hp1l, hp2l);
            right[i] = step<false> (step<true> (right[i], lp.g, lp.h, lp.R2, lp1r, lp2r), hp.g, hp.h, hp.R2, hp1r, hp2r);
        }
        lowPass.s1[0] = lp1l, lowPass.s2[0] = lp2l, lowPass.s1[1] = lp1r, lowPass.s2[1] = lp2r;
        highPass.s1[0] = hp1l, highPass.s2[0] = hp2l, highPass.s1[1] = hp1r, highPass.s2[1] = hp2r;
    }
    else
    {
        for (size_t c = 0; c < channels; ++c)
        {
            auto* samples = block.getChannelPointer (c);
            for (size_t i = 0; i < n; ++i)
                samples[i] = step<false> (step<true> (samples[i], lp.g, lp.h, lp.R2, lowPass.s1[c], lowPass.s2[c]),
                                          hp.g, hp.h, hp.R2, highPass.s1[c], highPass.s2[c]);
        }
    }

    // As the framework's filter does after every block.
    lowPass.snapToZero (numChannels);
    highPass.snapToZero (numChannels);
}
} // namespace brumo
