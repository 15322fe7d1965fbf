#include "engine/filters/IirCascade.h"

#include "dsp/CompileTimeCount.h"
#include "dsp/FloatBits.h"
#include "dsp/SseSelect.h"
#include "engine/filters/IirKernelsAvx2.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace brumo
{
namespace
{
using rilk::bitsOf;
using rilk::withCompileTimeCount;
using rilk::select;

// True when every sample of each channel has the bits of that channel's first sample.
// A real signal fails on its second sample, so the check costs next to nothing.
bool holdsOneValue (const float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        const std::uint32_t first = bitsOf (channels[c][0]);
        for (int i = 1; i < numSamples; ++i)
            if (bitsOf (channels[c][i]) != first)
                return false;
    }
    return true;
}

// On an input that holds one value, a filter whose state a step leaves bit for bit
// unchanged repeats that step's output for the rest of the block (silence on a cleared
// state does so at once). settle() runs the framework's per-sample arithmetic in scalar
// form for up to `settleLimit` steps; once no state changes, it fills the rest of the
// outputs with the last step's. It gives up, changing nothing, when the filters do not
// settle in time.
constexpr int settleLimit = 8;
constexpr int maxSettleFilters = 16;

inline float snapped (float v) noexcept { return (v < -1.0e-8f || v > 1.0e-8f) ? v : 0.0f; }

// Four lanes' coefficients and state in registers.
struct SectionVector
{
    __m128 b0, b1, b2, a1, a2, s1, s2;
};

// Second-order sections side by side, lane 2k + c running filter k on channel c: the
// coefficients and states laid out for vector loads.
template <int numLanes>
struct SectionLanes
{
    alignas (32) float b0[numLanes] {}, b1[numLanes] {}, b2[numLanes] {}, a1[numLanes] {}, a2[numLanes] {};
    alignas (32) float s1[numLanes] {}, s2[numLanes] {};

    // Filter k's coefficients on both of its lanes and the state of its first `channels` channels.
    void loadFilter (int k, const StereoIirFilter& filter, int channels) noexcept
    {
        const float* coefficients = filter.state->getRawCoefficients();
        for (int c = 0; c < 2; ++c)
        {
            const int lane = 2 * k + c;
            b0[lane] = coefficients[0];
            b1[lane] = coefficients[1];
            b2[lane] = coefficients[2];
            a1[lane] = coefficients[3];
            a2[lane] = coefficients[4];
            if (c < channels)
            {
                s1[lane] = filter.memory[(size_t) c][0];
                s2[lane] = filter.memory[(size_t) c][1];
            }
        }
    }

    // Filter k's state back for its first `channels` channels, snapped to zero as the
    // framework snaps a filter's state after each block.
    void storeFilter (int k, StereoIirFilter& filter, int channels) const noexcept
    {
        for (int c = 0; c < channels; ++c)
        {
            filter.memory[(size_t) c][0] = snapped (s1[2 * k + c]);
            filter.memory[(size_t) c][1] = snapped (s2[2 * k + c]);
        }
    }

    // One step of one lane in the framework's scalar arithmetic; returns whether the
    // lane's state changed.
    bool step (int lane, float x, float& y) noexcept
    {
        y = x * b0[lane] + s1[lane];
        const float n1 = x * b1[lane] - y * a1[lane] + s2[lane];
        const float n2 = x * b2[lane] - y * a2[lane];
        const bool changed = bitsOf (n1) != bitsOf (s1[lane]) || bitsOf (n2) != bitsOf (s2[lane]);
        s1[lane] = n1;
        s2[lane] = n2;
        return changed;
    }

    // Lanes 4v ... 4v + 3.
    SectionVector vector (int v) const noexcept
    {
        const int l = 4 * v;
        return { _mm_load_ps (b0 + l), _mm_load_ps (b1 + l), _mm_load_ps (b2 + l), _mm_load_ps (a1 + l),
                 _mm_load_ps (a2 + l), _mm_load_ps (s1 + l), _mm_load_ps (s2 + l) };
    }

    void keepState (const SectionVector& q, int v) noexcept
    {
        _mm_store_ps (s1 + 4 * v, q.s1);
        _mm_store_ps (s2 + 4 * v, q.s2);
    }
};

// parallel == false: filters in series, in place over io[c]. parallel == true: every
// filter reads io[c] and filter k writes outputs[k][c].
bool settle (StereoIirFilter* const* filters, int numFilters, float* const* io, float* const* const* outputs, bool parallel,
             int channels, int numSamples) noexcept
{
    if (numFilters > maxSettleFilters || ! holdsOneValue (io, channels, numSamples))
        return false;

    SectionLanes<2 * maxSettleFilters> lanes;
    for (int k = 0; k < numFilters; ++k)
        lanes.loadFilter (k, *filters[k], channels);
    float produced[settleLimit][maxSettleFilters][2]; // [step][filter][channel]; series: filter 0 only

    const int outputsPerStep = parallel ? numFilters : 1;
    const int steps = std::min (numSamples, settleLimit);
    for (int t = 0; t < steps; ++t)
    {
        bool changed = false;
        for (int c = 0; c < channels; ++c)
        {
            const float x = io[c][0];
            float v = x;
            for (int k = 0; k < numFilters; ++k)
            {
                float y;
                changed |= lanes.step (2 * k + c, parallel ? x : v, y);
                v = y;
                if (parallel)
                    produced[t][k][c] = y;
            }
            if (! parallel)
                produced[t][0][c] = v;
        }

        if (changed && t + 1 < numSamples)
            continue;

        // Settled at step t (or the block ends): steps t + 1 ... repeat step t.
        for (int k = 0; k < outputsPerStep; ++k)
            for (int c = 0; c < channels; ++c)
            {
                float* out = parallel ? outputs[k][c] : io[c];
                for (int i = 0; i <= t; ++i)
                    out[i] = produced[i][k][c];
                std::fill (out + t + 1, out + numSamples, produced[t][k][c]);
            }

        for (int k = 0; k < numFilters; ++k)
            lanes.storeFilter (k, *filters[k], channels);
        return true;
    }
    return false;
}

std::atomic<bool> wideVectorsAllowed { true };

bool useWideVectors() noexcept
{
    return wideVectorsAllowed.load (std::memory_order_relaxed) && iirkernels::available();
}

// Sections of one pass: four lanes per vector, storage for whole eight-lane vectors.
template <int sections>
struct Lanes : SectionLanes<(2 * sections + 7) / 8 * 8>
{
    static constexpr int count = 2 * sections;
    static constexpr int vectors = (count + 3) / 4;
    static constexpr int storage = (count + 7) / 8 * 8;

    alignas (32) float section[storage] {};

    iirkernels::Lanes wide() noexcept { return { this->b0, this->b1, this->b2, this->a1, this->a2, this->s1, this->s2 }; }

    Lanes (StereoIirFilter* const* filters, int channels) noexcept
    {
        for (int k = 0; k < storage / 2; ++k)
            for (int c = 0; c < 2; ++c)
                section[2 * k + c] = static_cast<float> (k);

        for (int k = 0; k < sections; ++k)
        {
            jassert (filters[k]->state->getFilterOrder() == 2);
            this->loadFilter (k, *filters[k], channels);
        }
    }

    // The last section may run on fewer channels (a one-channel branch).
    void store (StereoIirFilter* const* filters, int channels, int lastChannels = StereoIirFilter::maxChannels) const noexcept
    {
        for (int k = 0; k < sections; ++k)
        {
            const int stored = k == sections - 1 ? std::min (channels, lastChannels) : channels;
            this->storeFilter (k, *filters[k], std::min (stored, StereoIirFilter::maxChannels));
        }
    }
};

// One step of every lane: y = x b0 + s1; s1 = x b1 - y a1 + s2; s2 = x b2 - y a2, in
// the framework's order of operations. Masked lanes keep their state.
template <bool masked>
inline __m128 biquadStep (__m128 x, SectionVector& q, [[maybe_unused]] __m128 active) noexcept
{
    const __m128 y = _mm_add_ps (_mm_mul_ps (x, q.b0), q.s1);
    const __m128 n1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (x, q.b1), _mm_mul_ps (y, q.a1)), q.s2);
    const __m128 n2 = _mm_sub_ps (_mm_mul_ps (x, q.b2), _mm_mul_ps (y, q.a2));
    if constexpr (masked)
    {
        q.s1 = select (active, n1, q.s1);
        q.s2 = select (active, n2, q.s2);
    }
    else
    {
        q.s1 = n1;
        q.s2 = n2;
    }
    return y;
}

// Section k works on sample t - k at step t, so its input is what section k - 1 put out
// one step earlier.
// Section k's pair of lanes (channel 0 in lane 0 of the result).
template <int k>
inline __m128 sectionLanes (const __m128* y) noexcept
{
    return k % 2 != 0 ? _mm_movehl_ps (y[k / 2], y[k / 2]) : y[k / 2];
}

// With `branch`, the last section is a one-channel branch fed by the section before it on
// channel 0: the block gets the section before it, branchOut the branch.
template <int sections, bool branch = false>
void runSeries (StereoIirFilter* const* filters, float* left, float* right, int channels, int numSamples,
                [[maybe_unused]] float* branchOut = nullptr) noexcept
{
    using L = Lanes<sections>;
    constexpr int V = L::vectors;
    L lanes (filters, channels);

    // Eight lanes pay off from three four-lane vectors up (measured; see FilterBench).
    if constexpr (sections >= 6 && ! branch)
        if (useWideVectors())
        {
            iirkernels::series (sections, lanes.wide(), lanes.section, left, channels > 1 ? right : nullptr, numSamples);
            lanes.store (filters, channels);
            return;
        }

    SectionVector q[V];
    __m128 section[V], y[V];
    for (int v = 0; v < V; ++v)
    {
        q[v] = lanes.vector (v);
        section[v] = _mm_load_ps (lanes.section + 4 * v);
        y[v] = _mm_setzero_ps();
    }

    const bool stereo = channels > 1;

    const auto step = [&] (int t, auto maskedTag) {
        constexpr bool masked = decltype (maskedTag)::value;
        const int inIndex = std::min (t, numSamples - 1);
        const __m128 x = _mm_unpacklo_ps (_mm_set_ss (left[inIndex]), _mm_set_ss (stereo ? right[inIndex] : 0.0f));

        __m128 in[V];
        in[0] = _mm_shuffle_ps (x, y[0], _MM_SHUFFLE (1, 0, 1, 0));
        for (int v = 1; v < V; ++v)
            in[v] = _mm_shuffle_ps (y[v - 1], y[v], _MM_SHUFFLE (1, 0, 3, 2));

        if constexpr (masked)
        {
            // Section k is busy while 0 <= t - k < numSamples.
            const __m128 now = _mm_set1_ps (static_cast<float> (t));
            const __m128 firstPast = _mm_set1_ps (static_cast<float> (t - numSamples));
            for (int v = 0; v < V; ++v)
            {
                const __m128 active = _mm_and_ps (_mm_cmple_ps (section[v], now), _mm_cmpgt_ps (section[v], firstPast));
                y[v] = biquadStep<true> (in[v], q[v], active);
            }
        }
        else
        {
            for (int v = 0; v < V; ++v)
                y[v] = biquadStep<false> (in[v], q[v], in[v]);
        }

        constexpr int blockSection = branch ? sections - 2 : sections - 1;
        const int outIndex = t - blockSection;
        if (outIndex >= 0 && outIndex < numSamples)
        {
            const __m128 out = sectionLanes<blockSection> (y);
            _mm_store_ss (left + outIndex, out);
            if (stereo)
                _mm_store_ss (right + outIndex, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
        }
        if constexpr (branch)
        {
            const int branchIndex = t - (sections - 1);
            if (branchIndex >= 0 && branchIndex < numSamples)
                _mm_store_ss (branchOut + branchIndex, sectionLanes<sections - 1> (y));
        }
    };

    const int last = numSamples + sections - 1; // steps 0 .. last - 1
    const int fullStart = sections - 1, fullEnd = numSamples; // every lane busy in [fullStart, fullEnd)

    int t = 0;
    for (; t < std::min (fullStart, last); ++t)
        step (t, std::true_type {});
    for (; t < fullEnd; ++t)
        step (t, std::false_type {});
    for (; t < last; ++t)
        step (t, std::true_type {});

    for (int v = 0; v < V; ++v)
        lanes.keepState (q[v], v);
    lanes.store (filters, channels, branch ? 1 : StereoIirFilter::maxChannels);
}

template <int sections>
void runParallel (StereoIirFilter* const* filters, const float* left, const float* right, float* const* const* outputs,
                  int channels, int numSamples) noexcept
{
    using L = Lanes<sections>;
    constexpr int V = L::vectors;
    L lanes (filters, channels);

    SectionVector q[V];
    for (int v = 0; v < V; ++v)
        q[v] = lanes.vector (v);

    const bool stereo = channels > 1;
    alignas (16) float y[V * 4];

    for (int t = 0; t < numSamples; ++t)
    {
        const __m128 x0 = _mm_set1_ps (left[t]);
        const __m128 x = stereo ? _mm_unpacklo_ps (x0, _mm_set1_ps (right[t])) : x0;
        for (int v = 0; v < V; ++v)
            _mm_store_ps (y + 4 * v, biquadStep<false> (x, q[v], x));

        for (int k = 0; k < sections; ++k)
            for (int c = 0; c < channels; ++c)
                outputs[k][c][t] = y[2 * k + c];
    }

    for (int v = 0; v < V; ++v)
        lanes.keepState (q[v], v);
    lanes.store (filters, channels);
}

// Independent filters, each in place over its own channels: lane 2k + c is filter k on
// channel c. Lanes without a channel filter a zero that is never stored.
template <int vectors>
void runSideBySide (StereoIirFilter* const* filters, float* const* channels, const int* channelCounts, int count,
                    int numSamples) noexcept
{
    constexpr int numLanes = 4 * vectors;
    float zero = 0.0f, sink = 0.0f; // unused lanes read the one, write the other
    float* samples[numLanes];
    int stride[numLanes];
    for (int l = 0; l < numLanes; ++l)
    {
        const int k = l / 2, c = l % 2;
        const bool used = k < count && c < channelCounts[k];
        samples[l] = used ? channels[l] : &zero;
        stride[l] = used ? 1 : 0;
    }

    SectionLanes<numLanes> lanes;
    for (int k = 0; k < count; ++k)
        lanes.loadFilter (k, *filters[k], channelCounts[k]);

    SectionVector q[vectors];
    for (int v = 0; v < vectors; ++v)
        q[v] = lanes.vector (v);

    for (int i = 0; i < numSamples; ++i)
        for (int v = 0; v < vectors; ++v)
        {
            const int b = 4 * v;
            const __m128 x = _mm_setr_ps (samples[b][i * stride[b]], samples[b + 1][i * stride[b + 1]],
                                          samples[b + 2][i * stride[b + 2]], samples[b + 3][i * stride[b + 3]]);
            alignas (16) float y[4];
            _mm_store_ps (y, biquadStep<false> (x, q[v], x));
            for (int l = 0; l < 4; ++l)
                (stride[b + l] != 0 ? samples[b + l][i] : sink) = y[l];
        }

    for (int v = 0; v < vectors; ++v)
        lanes.keepState (q[v], v);
    for (int k = 0; k < count; ++k)
        lanes.storeFilter (k, *filters[k], channelCounts[k]);
}

int commonChannels (StereoIirFilter* const* filters, int numFilters, int available) noexcept
{
    int channels = std::min (available, StereoIirFilter::maxChannels);
    for (int k = 0; k < numFilters; ++k)
        channels = std::min (channels, filters[k]->getNumChannels());
    return channels;
}

bool sameChannelCounts (StereoIirFilter* const* filters, int numFilters, int available) noexcept
{
    const int reference = std::min (available, filters[0]->getNumChannels());
    for (int k = 1; k < numFilters; ++k)
        if (std::min (available, filters[k]->getNumChannels()) != reference)
            return false;
    return true;
}
} // namespace

void IirCascade::process (StereoIirFilter* const* filters, int numFilters, const juce::dsp::AudioBlock<float>& block) noexcept
{
    const int available = static_cast<int> (block.getNumChannels());
    const int numSamples = static_cast<int> (block.getNumSamples());
    if (numFilters <= 0 || numSamples == 0)
        return;

    // Filters prepared for different channel counts touch different channels; run them one by one.
    if (! sameChannelCounts (filters, numFilters, available))
    {
        for (int k = 0; k < numFilters; ++k)
            process (filters + k, 1, block);
        return;
    }

    const int channels = commonChannels (filters, numFilters, available);
    if (channels == 0)
        return;

    float* left = block.getChannelPointer (0);
    float* right = channels > 1 ? block.getChannelPointer (1) : nullptr;

    float* const io[] = { left, right };
    if (settle (filters, numFilters, io, nullptr, false, channels, numSamples))
        return;

    for (int first = 0; first < numFilters; first += maxSectionsPerPass)
    {
        auto* const group = filters + first;
        withCompileTimeCount<1, maxSectionsPerPass> (std::min (numFilters - first, maxSectionsPerPass), [&] (auto sections) {
            runSeries<sections> (group, left, right, channels, numSamples);
        });
    }
}

void IirCascade::processParallel (StereoIirFilter* const* filters,
                                  int numFilters,
                                  const float* const* input,
                                  float* const* const* outputs,
                                  int numChannels,
                                  int numSamples) noexcept
{
    if (numFilters <= 0 || numSamples <= 0)
        return;

    if (! sameChannelCounts (filters, numFilters, numChannels))
    {
        for (int k = 0; k < numFilters; ++k)
            processParallel (filters + k, 1, input, outputs + k, numChannels, numSamples);
        return;
    }

    const int channels = commonChannels (filters, numFilters, numChannels);
    if (channels == 0)
        return;

    const float* left = input[0];
    const float* right = channels > 1 ? input[1] : nullptr;

    // Outputs never alias the input, which settle() therefore only reads.
    float* const io[] = { const_cast<float*> (left), const_cast<float*> (right) };
    if (settle (filters, numFilters, io, outputs, true, channels, numSamples))
        return;

    for (int first = 0; first < numFilters; first += 4)
    {
        auto* const group = filters + first;
        auto* const* groupOutputs = outputs + first;
        withCompileTimeCount<1, 4> (std::min (numFilters - first, 4), [&] (auto sections) {
            runParallel<sections> (group, left, right, groupOutputs, channels, numSamples);
        });
    }
}
void IirCascade::processSideBySide (StereoIirFilter* const* filters, const juce::dsp::AudioBlock<float>* blocks,
                                    int count) noexcept
{
    constexpr int perPass = 4;
    for (int first = 0; first < count; first += perPass)
    {
        const int n = std::min (count - first, perPass);
        float* channels[2 * perPass] {};
        int channelCounts[perPass] {};
        const int numSamples = static_cast<int> (blocks[first].getNumSamples());
        for (int k = 0; k < n; ++k)
        {
            const auto& block = blocks[first + k];
            jassert (static_cast<int> (block.getNumSamples()) == numSamples);
            channelCounts[k] = std::min ({ static_cast<int> (block.getNumChannels()), filters[first + k]->getNumChannels(),
                                           StereoIirFilter::maxChannels });
            for (int c = 0; c < channelCounts[k]; ++c)
                channels[2 * k + c] = block.getChannelPointer ((size_t) c);
        }
        if (numSamples == 0)
            continue;

        if (n == 1)
            process (filters + first, 1, blocks[first]);
        else if (n > 2)
            runSideBySide<2> (filters + first, channels, channelCounts, n, numSamples);
        else
            runSideBySide<1> (filters + first, channels, channelCounts, n, numSamples);
    }
}
void IirCascade::allowWideVectors (bool allowed) noexcept
{
    wideVectorsAllowed.store (allowed, std::memory_order_relaxed);
}
void IirCascade::processWithBranch (StereoIirFilter* const* filters, int numFilters, const juce::dsp::AudioBlock<float>& block,
                                    StereoIirFilter& branch, float* branchOut) noexcept
{
    const int available = static_cast<int> (block.getNumChannels());
    const int numSamples = static_cast<int> (block.getNumSamples());
    const int channels = numFilters > 0 ? commonChannels (filters, numFilters, available) : 0;

    bool onePass = numFilters > 0 && numFilters < maxSectionsPerPass && numSamples > 0 && channels > 0
                   && branch.getNumChannels() > 0 && sameChannelCounts (filters, numFilters, available);
    float* const io[] = { onePass ? block.getChannelPointer (0) : nullptr, onePass && channels > 1 ? block.getChannelPointer (1) : nullptr };
    // Blocks that hold one value take the settling path of the filters run one by one.
    onePass = onePass && ! holdsOneValue (io, channels, numSamples);

    if (! onePass)
    {
        process (filters, numFilters, block);
        if (numSamples == 0 || available == 0)
            return;
        std::copy_n (block.getChannelPointer (0), numSamples, branchOut);
        float* const branchChannels[] = { branchOut };
        StereoIirFilter* const single[] = { &branch };
        process (single, 1, juce::dsp::AudioBlock<float> (branchChannels, 1, (size_t) numSamples));
        return;
    }

    StereoIirFilter* all[maxSectionsPerPass];
    std::copy (filters, filters + numFilters, all);
    all[numFilters] = &branch;
    float* left = io[0];
    float* right = io[1];
    withCompileTimeCount<2, maxSectionsPerPass> (numFilters + 1, [&] (auto sections) {
        runSeries<sections, true> (all, left, right, channels, numSamples, branchOut);
    });
}
} // namespace brumo
