#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace brumo
{
// The framework's state-variable TPT filter (juce::dsp::StateVariableTPTFilter<float>),
// with the same arithmetic term for term, whose state can be asked whether it rests
// at exactly +0: that lets the delay skip the work of an echo path that carries
// nothing but zeros.
class EchoFilter
{
public:
    using Type = juce::dsp::StateVariableTPTFilterType;

    EchoFilter();

    void setType (Type newType) noexcept { filterType = newType; }
    void setCutoffFrequency (float newCutoffHz) noexcept;
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void snapToZero() noexcept;

    float processSample (int channel, float input) noexcept
    {
        const auto c = static_cast<size_t> (channel);
        return getKernel().run (s1[c], s2[c], input);
    }

    // Whether every state value is +0 (so zeros in give +0 state and zeros out).
    bool restsAtZero() const noexcept;

    // The coefficients, for a loop that keeps a channel's state in locals.
    struct Kernel
    {
        float g, h, gPlusR2;
        Type type;

        float run (float& ls1, float& ls2, float input) const noexcept
        {
            const auto yHP = h * (input - ls1 * gPlusR2 - ls2);
            const auto yBP = yHP * g + ls1;
            ls1 = yHP * g + yBP;
            const auto yLP = yBP * g + ls2;
            ls2 = yBP * g + yLP;

            switch (type)
            {
                case Type::lowpass: return yLP;
                case Type::bandpass: return yBP;
                case Type::highpass: return yHP;
                default: return yLP;
            }
        }
    };

    Kernel getKernel() const noexcept { return { g, h, g + R2, filterType }; }
    float& state1 (int channel) noexcept { return s1[static_cast<size_t> (channel)]; }
    float& state2 (int channel) noexcept { return s2[static_cast<size_t> (channel)]; }

private:
    void update() noexcept;

    float g = 0.0f, h = 0.0f, R2 = 0.0f;
    std::vector<float> s1 { 0.0f, 0.0f }, s2 { 0.0f, 0.0f };
    double sampleRate = 44100.0;
    Type filterType = Type::lowpass;
    float cutoffFrequency = 1000.0f;
    float resonance = static_cast<float> (1.0 / std::sqrt (2.0));
};
} // namespace brumo
