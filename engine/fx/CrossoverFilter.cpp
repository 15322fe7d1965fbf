#include "engine/fx/CrossoverFilter.h"

#include "dsp/FloatBits.h"
#include "dsp/SseSelect.h"
#include "engine/FilterFrequency.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace brumo
{
CrossoverFilter::CrossoverFilter()
{
    updateCoefficients();
}

void CrossoverFilter::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    state.assign (static_cast<size_t> (std::max (numChannels, 0)) * 4, 0.0f);
    updateCoefficients();
    reset();
}

void CrossoverFilter::setCutoffFrequency (float frequencyHz)
{
    cutoffFrequency = frequencyHz;
    updateCoefficients();
}

void CrossoverFilter::reset()
{
    std::fill (state.begin(), state.end(), 0.0f);
}

void CrossoverFilter::updateCoefficients()
{
    const double cutoff = limitDesignFrequency (cutoffFrequency, sampleRate);
    g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate));
    h = static_cast<float> (1.0 / (1.0 + static_cast<double> (r2 * g) + static_cast<double> (g * g)));
    r2PlusG = r2 + g;
}

void CrossoverFilter::process (const juce::dsp::AudioBlock<float>& input,
                               const juce::dsp::AudioBlock<float>& low,
                               const juce::dsp::AudioBlock<float>& high) noexcept
{
    const size_t numChannels = std::min ({ low.getNumChannels(), input.getNumChannels(), high.getNumChannels(),
                                           state.size() / 4 });
    const size_t numSamples = std::min ({ low.getNumSamples(), input.getNumSamples(), high.getNumSamples() });

    for (size_t first = 0; first < numChannels; first += 2)
    {
        bool pair = first + 1 < numChannels;
        const auto settled = [&] (size_t c) {
            return settle (input.getChannelPointer (c), low.getChannelPointer (c), high.getChannelPointer (c),
                           state.data() + c * 4, numSamples);
        };
        size_t lone = first; // the channel left when only one of the pair remains
        if (settled (first))
        {
            if (! pair || settled (first + 1))
                continue;
            lone = first + 1;
            pair = false;
        }
        else if (pair && settled (first + 1))
            pair = false;

        processPair (input.getChannelPointer (lone), pair ? input.getChannelPointer (lone + 1) : nullptr,
                     low.getChannelPointer (lone), pair ? low.getChannelPointer (lone + 1) : nullptr,
                     high.getChannelPointer (lone), pair ? high.getChannelPointer (lone + 1) : nullptr,
                     state.data() + lone * 4, pair ? state.data() + lone * 4 + 4 : nullptr, numSamples);
    }
}

namespace
{
using rilk::bitsOf;
} // namespace

// An input that holds one value often brings both sections to a state that the next
// sample leaves bit for bit unchanged within a few samples (silence on a cleared state
// does so at once); from there every output repeats. Runs the per-sample arithmetic
// until then and fills the rest, or gives up, changing nothing.
bool CrossoverFilter::settle (const float* in, float* low, float* high, float* channelState, size_t numSamples) const noexcept
{
    constexpr size_t settleLimit = 8;
    if (numSamples == 0)
        return false;

    const float x = in[0];
    for (size_t i = 1; i < numSamples; ++i)
        if (bitsOf (in[i]) != bitsOf (x))
            return false;

    float s[4] = { channelState[0], channelState[1], channelState[2], channelState[3] };
    float lows[settleLimit], highs[settleLimit];
    for (size_t t = 0; t < std::min (numSamples, settleLimit); ++t)
    {
        const float yH = (x - r2PlusG * s[0] - s[1]) * h;
        const float yB = g * yH + s[0];
        const float n1 = g * yH + yB;
        const float yL = g * yB + s[1];
        const float n2 = g * yB + yL;

        const float yH2 = (yL - r2PlusG * s[2] - s[3]) * h;
        const float yB2 = g * yH2 + s[2];
        const float n3 = g * yH2 + yB2;
        const float yL2 = g * yB2 + s[3];
        const float n4 = g * yB2 + yL2;

        lows[t] = yL2;
        highs[t] = yL - r2 * yB + yH - yL2;

        const bool changed = bitsOf (n1) != bitsOf (s[0]) || bitsOf (n2) != bitsOf (s[1]) || bitsOf (n3) != bitsOf (s[2])
                             || bitsOf (n4) != bitsOf (s[3]);
        s[0] = n1, s[1] = n2, s[2] = n3, s[3] = n4;
        if (changed && t + 1 < numSamples)
            continue;

        // Steps t + 1 ... repeat step t. The input is read; high may alias it.
        std::copy (lows, lows + t + 1, low);
        std::fill (low + t + 1, low + numSamples, lows[t]);
        std::copy (highs, highs + t + 1, high);
        std::fill (high + t + 1, high + numSamples, highs[t]);
        std::copy (s, s + 4, channelState);
        return true;
    }
    return false;
}

// Lanes: (first section, channel 0), (first section, channel 1), (second section,
// channel 0), (second section, channel 1). The second section runs one sample behind
// the first, so at step t it filters what the first section put out at step t - 1.
// Every lane performs the per-sample arithmetic of the straightforward loop in the
// same order.
void CrossoverFilter::processPair (const float* in0, const float* in1, float* low0, float* low1, float* high0, float* high1,
                                   float* state0, float* state1, size_t numSamples) const noexcept
{
    if (numSamples == 0)
        return;

    const bool stereo = in1 != nullptr;
    const __m128 gv = _mm_set1_ps (g), hv = _mm_set1_ps (h), r2PlusGv = _mm_set1_ps (r2PlusG), r2v = _mm_set1_ps (r2);

    // s1/s2 hold the section's first and second state; lanes as above.
    __m128 s1 = _mm_setr_ps (state0[0], stereo ? state1[0] : 0.0f, state0[2], stereo ? state1[2] : 0.0f);
    __m128 s2 = _mm_setr_ps (state0[1], stereo ? state1[1] : 0.0f, state0[3], stereo ? state1[3] : 0.0f);

    __m128 yLPrevious = _mm_setzero_ps();  // first section's low-pass output of the previous step
    __m128 highPrevious = _mm_setzero_ps(); // yL - r2 yB + yH of the previous step (first-section lanes)
    const __m128 secondSection = _mm_castsi128_ps (_mm_setr_epi32 (0, 0, -1, -1));
    const __m128 firstSection = _mm_castsi128_ps (_mm_setr_epi32 (-1, -1, 0, 0));

    using rilk::select;

    for (size_t t = 0; t <= numSamples; ++t)
    {
        const size_t inIndex = std::min (t, numSamples - 1);
        const __m128 x = _mm_unpacklo_ps (_mm_set_ss (in0[inIndex]), _mm_set_ss (stereo ? in1[inIndex] : 0.0f));
        const __m128 v = _mm_shuffle_ps (x, yLPrevious, _MM_SHUFFLE (1, 0, 1, 0));

        const __m128 yH = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (v, _mm_mul_ps (r2PlusGv, s1)), s2), hv);
        const __m128 yB = _mm_add_ps (_mm_mul_ps (gv, yH), s1);
        const __m128 n1 = _mm_add_ps (_mm_mul_ps (gv, yH), yB);
        const __m128 yL = _mm_add_ps (_mm_mul_ps (gv, yB), s2);
        const __m128 n2 = _mm_add_ps (_mm_mul_ps (gv, yB), yL);

        // The first section is busy for t < numSamples, the second for t >= 1.
        if (t == 0)
        {
            s1 = select (firstSection, n1, s1);
            s2 = select (firstSection, n2, s2);
        }
        else if (t == numSamples)
        {
            s1 = select (secondSection, n1, s1);
            s2 = select (secondSection, n2, s2);
        }
        else
        {
            s1 = n1;
            s2 = n2;
        }

        if (t > 0)
        {
            // Sample t - 1: low = the second section's yL, high = its first-section sum minus that.
            const __m128 lowOut = _mm_movehl_ps (yL, yL);
            const __m128 highOut = _mm_sub_ps (highPrevious, lowOut);
            _mm_store_ss (low0 + t - 1, lowOut);
            _mm_store_ss (high0 + t - 1, highOut);
            if (stereo)
            {
                _mm_store_ss (low1 + t - 1, _mm_shuffle_ps (lowOut, lowOut, _MM_SHUFFLE (1, 1, 1, 1)));
                _mm_store_ss (high1 + t - 1, _mm_shuffle_ps (highOut, highOut, _MM_SHUFFLE (1, 1, 1, 1)));
            }
        }

        highPrevious = _mm_add_ps (_mm_sub_ps (yL, _mm_mul_ps (r2v, yB)), yH);
        yLPrevious = yL;
    }

    alignas (16) float first[4], second[4];
    _mm_store_ps (first, s1);
    _mm_store_ps (second, s2);
    state0[0] = first[0];
    state0[1] = second[0];
    state0[2] = first[2];
    state0[3] = second[2];
    if (stereo)
    {
        state1[0] = first[1];
        state1[1] = second[1];
        state1[2] = first[3];
        state1[3] = second[3];
    }
}
} // namespace brumo
