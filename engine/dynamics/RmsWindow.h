#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <vector>

namespace brumo
{
// Root-mean-square level of the last 0.3 s of one channel, kept in a ring.
//
// Every measurement returns exactly what summing the squares of the whole ring in
// index order (single precision) gives; it only avoids redoing the work that the
// previous measurement already did:
//  - the partial sum at every 128th slot is kept, so a measurement starts where the
//    ring last changed;
//  - while a running sum stays within one binade, each addition is an integer
//    addition in units of that binade's last place, so the rounded contribution of a
//    16-slot block is cached per binade and applied at once when it provably keeps
//    the sum inside the binade (blocks with ties, non-finite values or a binade
//    crossing are added slot by slot); the same holds for the totals of 8 and of
//    64 blocks, so a measurement mostly moves 1024 slots at a time;
//  - a ring of zeros, or of values too small to square to anything but +0, is exactly 0.
// Plain version, compared bit for bit in the tests: tests/engine/dynamics/reference/RmsWindowReference.h
class RmsWindow
{
public:
    RmsWindow();

    // Sizes and clears the ring for the given sample rate.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Pushes the block's first channel into the ring and returns the RMS of the whole ring.
    float pushAndMeasure (const juce::dsp::AudioBlock<const float>& block) noexcept;

    // Whether pushAndMeasure (block) would return more than limit. The ring is summed
    // only when bounds on the sum's rounding leave the answer open.
    bool pushAndExceeds (const juce::dsp::AudioBlock<const float>& block, float limit) noexcept;

    int getWindowLength() const noexcept { return windowLength; }

    // The ring itself; owners clear it with its clear().
    juce::AudioBuffer<float> window;

    static constexpr int blockLength = 16;
    static constexpr int blocksPerCheckpoint = 8;
    static constexpr int checkpointSpacing = blockLength * blocksPerCheckpoint;
    static constexpr int stridesPerGroup = 8;

private:
    void resizeCaches();
    void forgetHistory() noexcept;
    void push (const float* input, int numSamples) noexcept;
    float sumOfSquares() noexcept;
    int compareWithinBounds (float limit) const noexcept;
    void updateExactSquares (int firstBlock, int lastBlock) noexcept;
    float addBlockSlotBySlot (float sum, const float* ring, int block) const noexcept;
    void cacheBlock (const float* ring, int block, std::uint32_t key) noexcept;
    void forgetBlock (int block) noexcept;
    void forgetTotals (int block) noexcept;
    bool recall (int block, std::uint32_t key) noexcept;
    bool recallAll (int firstBlock, std::uint32_t key) noexcept;
    int blockEnd (int block) const noexcept;

    double sampleRate = 44100.0;
    int windowLength = 13230;
    int writePosition = 0;

    int numBlocks = 0;
    int nonZeroSlots = 0;
    int nonZeroSquares = 0;  // slots whose square, rounded to nearest, may be other than +0
    int firstChangedCheckpoint = 0;
    bool checkpointsAreZero = true;
    std::uint32_t checkpointMode = 0;
    std::vector<float> checkpoints;                // partial sum of slots [0, 128 k)
    std::vector<std::uint32_t> cachedKey;          // binade and denormal mode of blockIncrement, 0 = none
    std::vector<std::int32_t> blockIncrement;      // in last places of that binade
    std::vector<std::uint32_t> previousKey;        // the block's key and increment before those
    std::vector<std::int32_t> previousIncrement;
    std::vector<std::uint32_t> strideKey;          // the key all 8 blocks of a stride share, 0 = none
    std::vector<std::int32_t> strideIncrement;
    std::vector<std::uint32_t> groupKey;           // the key all 8 strides of a group share, 0 = none
    std::vector<std::int32_t> groupIncrement;
    std::vector<double> blockSquares;              // exact squares of a block summed in double
    std::vector<double> groupSquares;              // the same for 64 blocks
    bool tracksExactSquares = false;
};
} // namespace brumo
