/*
 * Runs a low-pass and then a high-pass state-variable filter per channel. Each Filter keeps
 * per-channel states s1 and s2 and recomputes g, h and R2 whenever the cutoff, resonance or sample
 * rate changes. Blocks that are not stereo use the scalar step() per channel. Stereo blocks,
 * whether alone through process() or batched through processGroup(), go to processStereoLanes().
 * That function copies coefficients and states into SSE lanes, applies the same arithmetic and
 * copies the states back. Both paths snap tiny states to zero after each block.
 */
#include "engine/reverb/BandLimitingFilters.h"

#include <emmintrin.h>

namespace brumo
{
BandLimitingFilters::BandLimitingFilters()
{
    // Coefficients start from the default cutoffs at 44100 Hz, so process() works before
    // prepare().
    lowPass.update (sampleRate);
    highPass.update (sampleRate);
}

void BandLimitingFilters::Filter::update (double rate) noexcept
{
    // g is the prewarped gain tan(pi·fc/fs). For example, 1000 Hz at 44100 Hz gives tan(0.07124),
    // about 0.0714.
    g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoff / rate));
    // The default resonance 1/sqrt(2) gives an R2 of about 1.414.
    R2 = static_cast<float> (1.0 / resonance);
    // With the values above, h = 1/(1 + 0.101 + 0.0051), about 0.904.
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
    // jassert only fires in debug builds; release builds clamp the count to two channels.
    numChannels = std::min (static_cast<size_t> (spec.numChannels), maxChannels);
    // Clears the states only; the cutoffs and resonances stay and are re-derived for the new rate.
    reset();
    lowPass.update (sampleRate);
    highPass.update (sampleRate);
}

void BandLimitingFilters::setLowPass (float cutoffHz, float resonance)
{
    lowPass.cutoff = cutoffHz;
    lowPass.resonance = resonance;
    // Uses the last prepared rate, or 44100 Hz before any prepare().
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
    // h is the precomputed denominator that solves the step's implicit equation for the high-pass
    // output.
    const auto yHP = h * (input - s1 * (g + R2) - s2);

    const auto yBP = yHP * g + s1;
    // Each integrator state advances by the trapezoidal rule: its output plus g times its input.
    s1 = yHP * g + yBP;

    const auto yLP = yBP * g + s2;
    s2 = yBP * g + yLP;

    return lowPassOut ? yLP : yHP;
}
// step() on four lanes at once, the same operations in the same order.
template <bool lowPassOut>
inline __m128 stepLanes (__m128 input, __m128 g, __m128 h, __m128 gPlusR2, __m128& s1, __m128& s2) noexcept
{
    // gPlusR2 is the same float sum that step() forms, so the lanes repeat step()'s operations in
    // order and give identical bits.
    const auto yHP = _mm_mul_ps (h, _mm_sub_ps (_mm_sub_ps (input, _mm_mul_ps (s1, gPlusR2)), s2));

    const auto yBP = _mm_add_ps (_mm_mul_ps (yHP, g), s1);
    s1 = _mm_add_ps (_mm_mul_ps (yHP, g), yBP);

    const auto yLP = _mm_add_ps (_mm_mul_ps (yBP, g), s2);
    s2 = _mm_add_ps (_mm_mul_ps (yBP, g), yLP);

    return lowPassOut ? yLP : yHP;
}
} // namespace

void BandLimitingFilters::processGroup (BandLimitingFilters* const* filters, const juce::dsp::AudioBlock<float>* blocks,
                                        size_t count) noexcept
{
    constexpr size_t maxSets = 4; // two vectors of two stereo sets
    BandLimitingFilters* stereoFilters[maxSets];
    juce::dsp::AudioBlock<float> stereoBlocks[maxSets];
    size_t numStereo = 0;

    for (size_t i = 0; i < count; ++i)
    {
        // All lanes of one call share a single sample count n. So a set joins the lanes only if it
        // is prepared for two channels, its block has two or more channels, and its length matches
        // the first block.
        const auto stereo = filters[i]->numChannels == 2 && blocks[i].getNumChannels() >= 2
                            && blocks[i].getNumSamples() == blocks[0].getNumSamples();
        if (! stereo)
        {
            filters[i]->process (blocks[i]);
            continue;
        }

        stereoFilters[numStereo] = filters[i];
        stereoBlocks[numStereo] = blocks[i];
        // Four sets fill all eight lanes, so a full batch is run at once and collecting restarts.
        if (++numStereo == maxSets)
        {
            processStereoLanes (stereoFilters, stereoBlocks, numStereo);
            numStereo = 0;
        }
    }

    // The remaining one to three sets run as a smaller batch.
    if (numStereo > 0)
        processStereoLanes (stereoFilters, stereoBlocks, numStereo);
}

// One to four stereo sets: lanes 0-3 hold sets 0 and 1 (left, right each), lanes
// 4-7 sets 2 and 3. Unused lanes filter zeros with zero coefficients.
void BandLimitingFilters::processStereoLanes (BandLimitingFilters* const* filters,
                                              const juce::dsp::AudioBlock<float>* blocks, size_t count) noexcept
{
    constexpr int numLanes = 8;
    const auto n = blocks[0].getNumSamples();
    // Sets 0 and 1 fit in one vector, and a third set needs a second. For example, a count of 3
    // gives two vectors with lanes 6 and 7 unused.
    const auto numVectors = count > 2 ? 2 : 1;

    float zero = 0.0f, sink = 0.0f;
    float* samples[numLanes];
    size_t stride[numLanes];
    alignas (16) float lane[6][numLanes] {}; // low-pass g, h, g + R2, then the high-pass's
    alignas (16) float state[4][numLanes] {}; // lp s1, lp s2, hp s1, hp s2

    for (int l = 0; l < numLanes; ++l)
    {
        const auto set = static_cast<size_t> (l / 2);
        const auto channel = static_cast<size_t> (l % 2);
        // Unused lanes read one zero again and again (stride 0) with zero coefficients and states,
        // so they output zeros.
        if (set >= count)
        {
            samples[l] = &zero;
            stride[l] = 0;
            continue;
        }
        auto& f = *filters[set];
        samples[l] = blocks[set].getChannelPointer (channel);
        stride[l] = 1;
        // Lane l holds channel l % 2 of set l / 2; for example, lane 5 is set 2's right channel.
        lane[0][l] = f.lowPass.g, lane[1][l] = f.lowPass.h, lane[2][l] = f.lowPass.g + f.lowPass.R2;
        lane[3][l] = f.highPass.g, lane[4][l] = f.highPass.h, lane[5][l] = f.highPass.g + f.highPass.R2;
        state[0][l] = f.lowPass.s1[channel], state[1][l] = f.lowPass.s2[channel];
        state[2][l] = f.highPass.s1[channel], state[3][l] = f.highPass.s2[channel];
    }

    const auto run = [&] (auto vectors)
    {
        // V is a compile-time 1 or 2, so the register arrays and per-vector loops have fixed
        // sizes.
        constexpr int V = decltype (vectors)::value;
        __m128 lpG[V], lpH[V], lpGR2[V], hpG[V], hpH[V], hpGR2[V], lp1[V], lp2[V], hp1[V], hp2[V];
        for (int v = 0; v < V; ++v)
        {
            lpG[v] = _mm_load_ps (lane[0] + 4 * v), lpH[v] = _mm_load_ps (lane[1] + 4 * v), lpGR2[v] = _mm_load_ps (lane[2] + 4 * v);
            hpG[v] = _mm_load_ps (lane[3] + 4 * v), hpH[v] = _mm_load_ps (lane[4] + 4 * v), hpGR2[v] = _mm_load_ps (lane[5] + 4 * v);
            lp1[v] = _mm_load_ps (state[0] + 4 * v), lp2[v] = _mm_load_ps (state[1] + 4 * v);
            hp1[v] = _mm_load_ps (state[2] + 4 * v), hp2[v] = _mm_load_ps (state[3] + 4 * v);
        }

        for (size_t i = 0; i < n; ++i)
        {
            for (int v = 0; v < V; ++v)
            {
                const auto b = 4 * v;
                const auto x = _mm_setr_ps (samples[b][i * stride[b]], samples[b + 1][i * stride[b + 1]],
                                            samples[b + 2][i * stride[b + 2]], samples[b + 3][i * stride[b + 3]]);
                // The low-pass output feeds the high-pass, as on the scalar path.
                const auto y = stepLanes<false> (stepLanes<true> (x, lpG[v], lpH[v], lpGR2[v], lp1[v], lp2[v]),
                                                 hpG[v], hpH[v], hpGR2[v], hp1[v], hp2[v]);
                alignas (16) float out[4];
                _mm_store_ps (out, y);
                for (int l = 0; l < 4; ++l)
                    (stride[b + l] != 0 ? samples[b + l][i] : sink) = out[l];
            }
        }

        for (int v = 0; v < V; ++v)
        {
            _mm_store_ps (state[0] + 4 * v, lp1[v]), _mm_store_ps (state[1] + 4 * v, lp2[v]);
            _mm_store_ps (state[2] + 4 * v, hp1[v]), _mm_store_ps (state[3] + 4 * v, hp2[v]);
        }
    };

    if (numVectors == 2)
        run (std::integral_constant<int, 2>());
    else
        run (std::integral_constant<int, 1>());

    // Only used lanes have their states copied back into the filters.
    for (size_t set = 0; set < count; ++set)
    {
        auto& f = *filters[set];
        for (size_t channel = 0; channel < 2; ++channel)
        {
            const auto l = 2 * set + channel;
            f.lowPass.s1[channel] = state[0][l], f.lowPass.s2[channel] = state[1][l];
            f.highPass.s1[channel] = state[2][l], f.highPass.s2[channel] = state[3][l];
        }

        // As the framework's filter does after every block.
        f.lowPass.snapToZero (f.numChannels);
        f.highPass.snapToZero (f.numChannels);
    }
}

void BandLimitingFilters::process (juce::dsp::AudioBlock<float> block) noexcept
{
    // Channels beyond the block's count or the prepared count are left untouched.
    const auto channels = std::min (block.getNumChannels(), numChannels);

    // Both channels in vector lanes.
    if (channels == 2)
    {
        // A one-set batch uses one vector, with lanes 2 and 3 idle.
        BandLimitingFilters* const self[] = { this };
        processStereoLanes (self, &block, 1);
        return;
    }

    const auto n = block.getNumSamples();
    const auto& lp = lowPass;
    const auto& hp = highPass;
    // Reached with zero or one channel; with zero, the samples stay unchanged.
    for (size_t c = 0; c < channels; ++c)
    {
        auto* samples = block.getChannelPointer (c);
        for (size_t i = 0; i < n; ++i)
            samples[i] = step<false> (step<true> (samples[i], lp.g, lp.h, lp.R2, lowPass.s1[c], lowPass.s2[c]),
                                      hp.g, hp.h, hp.R2, highPass.s1[c], highPass.s2[c]);
    }

    // As the framework's filter does after every block.
    lowPass.snapToZero (numChannels);
    // Snaps the states of every prepared channel, including any this block did not touch.
    highPass.snapToZero (numChannels);
}
} // namespace brumo
