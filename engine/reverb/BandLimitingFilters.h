#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace brumo
{
// A state-variable low-pass followed by a state-variable high-pass on one or two
// channels: the framework's StateVariableTPTFilter arithmetic term for term (its
// coefficients, its per-sample step and its snap of tiny states to zero after each
// block), with both channels and both filters run in one pass over the block.
class BandLimitingFilters
{
public:
    BandLimitingFilters();

    static constexpr size_t maxChannels = 2;

    // Keeps the cutoffs; clears the state.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void setLowPass (float cutoffHz, float resonance);
    void setHighPass (float cutoffHz, float resonance);
    void reset() noexcept;

    // Up to the prepared channel count, in place.
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    // process() for `count` independent filter sets, each on its own block of the
    // same length. Stereo sets run side by side in vector lanes, which hides the
    // latency of each set's per-sample recursion; the results are process()'s, bit
    // for bit. Other sets run one by one.
    static void processGroup (BandLimitingFilters* const* filters, const juce::dsp::AudioBlock<float>* blocks,
                              size_t count) noexcept;

private:
    struct Filter
    {
        float cutoff = 1000.0f;
        float resonance = static_cast<float> (1.0 / std::sqrt (2.0));
        float g = 0.0f, h = 0.0f, R2 = 0.0f;
        std::array<float, maxChannels> s1 {}, s2 {};

        void update (double sampleRate) noexcept;
        void snapToZero (size_t numChannels) noexcept;
    };

    static void processStereoLanes (BandLimitingFilters* const* filters, const juce::dsp::AudioBlock<float>* blocks,
                                    size_t count) noexcept;

    Filter lowPass, highPass;
    double sampleRate = 44100.0;
    size_t numChannels = maxChannels;
};
} // namespace brumo
