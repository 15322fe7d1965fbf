#pragma once

#include "engine/filters/StereoIirFilter.h"

#include <juce_dsp/juce_dsp.h>

namespace brumo
{
// Runs second-order filters over both channels at once, with consecutive filters of a
// series pipelined one sample apart so that every channel and every section advances
// in the same vector step. Each section computes exactly what it computes when it runs
// alone over the whole block (same operations in the same order, state snapped at the
// end of the block), so the results are bit for bit those of running the filters one
// after the other, channel by channel.
// Plain version, compared bit for bit in the tests: the framework's own IIR filters
// (tests/engine/filters/IirCascadeTests.cpp).
class IirCascade
{
public:
    static constexpr int maxSectionsPerPass = 8;

    // filters[0], then filters[1], ... in series, in place over the block's first
    // min(block channels, prepared channels) channels.
    static void process (StereoIirFilter* const* filters, int numFilters, const juce::dsp::AudioBlock<float>& block) noexcept;

    // Every filter takes the same input; filter k writes outputs[k] (one pointer per
    // channel). Outputs must not alias the input.
    static void processParallel (StereoIirFilter* const* filters,
                                 int numFilters,
                                 const float* const* input,
                                 float* const* const* outputs,
                                 int numChannels,
                                 int numSamples) noexcept;

    // filters[k] in place over blocks[k] (its first min(block channels, prepared
    // channels) channels); the filters are independent and all blocks have one length.
    static void processSideBySide (StereoIirFilter* const* filters, const juce::dsp::AudioBlock<float>* blocks,
                                   int count) noexcept;

    // process() over filters[0 ... numFilters - 1], and `branch` (a separate series of one)
    // over what the last of them puts out on channel 0, written to branchOut (block
    // length): in one pass for up to seven filters.
    static void processWithBranch (StereoIirFilter* const* filters, int numFilters, const juce::dsp::AudioBlock<float>& block,
                                   StereoIirFilter& branch, float* branchOut) noexcept;

    // Eight-lane kernels run where the processor has them (the same bits as the four-lane
    // ones); tests turn them off to check the four-lane path.
    static void allowWideVectors (bool allowed) noexcept;
};
} // namespace brumo
