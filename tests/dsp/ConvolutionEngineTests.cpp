/*
 * Checks a single-channel partitioned convolution engine and a stereo multichannel engine against
 * a double-precision direct convolution of the same seeded signals. The helpers build decaying
 * noise responses, sparse impulse inputs and random piece sizes. Each test builds an engine and
 * feeds it whole blocks or irregular pieces, often in place and inside an AllocationGuard scope.
 * It then compares every output sample within a tolerance. The parameterised cases run both the
 * zero-latency path and the path with one block of added latency. The fixed tests cover an empty
 * response, reset, the head partition layout, the head and tail split, channel mapping and host
 * blocks longer than the maximum.
 */
#include "dsp/ConvolutionEngine.h"
#include "dsp/MultichannelEngine.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/SeededNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
std::vector<float> noise (size_t n, unsigned seed)
{
    return aurelo::test::mersenneNoiseSamples (n, seed, 1.0f);
}

// A decaying noise burst, shaped like a room response.
std::vector<float> response (size_t n, unsigned seed)
{
    auto h = noise (n, seed);
    // The envelope exp(-3i/n) leaves the first sample unscaled and falls to about e^-3, roughly
    // 0.05, at the end; for n = 100, sample 50 is scaled by exp(-1.5), about 0.22. The max guards
    // the division, though the loop does not run when n is 0.
    for (size_t i = 0; i < n; ++i)
        h[i] *= std::exp (-3.0f * static_cast<float> (i) / static_cast<float> (std::max<size_t> (n, 1)));
    return h;
}

// A few impulses of random height: cheap to convolve directly with long responses.
std::vector<float> sparse (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::vector<float> x (n, 0.0f);
    // Twelve writes go to positions drawn modulo n, so n must be nonzero. Two draws at the same
    // position overwrite each other, leaving fewer than twelve impulses.
    for (int i = 0; i < 12; ++i)
        x[rng() % n] = std::uniform_real_distribution<float> (-1.0f, 1.0f) (rng);
    return x;
}

// The linear convolution y[n] = sum_k h[k] x[n - k] for the first x.size() outputs,
// in double precision, optionally delayed.
std::vector<double> directConvolution (const std::vector<float>& x, const float* h, size_t length, size_t delay = 0)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t m = 0; m < x.size(); ++m)
    {
        // Zero inputs contribute nothing, so skipping them makes a sparse input cost about twelve
        // passes over the response instead of one per input sample.
        if (x[m] == 0.0f)
            continue;
        // Outputs past x.size() are dropped, so the result has exactly as many samples as the
        // input. The delay shifts every term right and leaves the first delay outputs at zero.
        for (size_t k = 0; k < length && m + k + delay < y.size(); ++k)
            y[m + k + delay] += static_cast<double> (x[m]) * h[k];
    }
    return y;
}

void expectClose (const float* actual, const std::vector<double>& expected, double tolerance)
{
    // ASSERT_NEAR in a void helper returns from the helper at the first mismatch, reporting only
    // that sample. Only the first expected.size() values of actual are read.
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR (actual[i], expected[i], tolerance) << "sample " << i;
}

// Piece sizes from 0 to twice the block size, in a fixed random order.
std::vector<size_t> irregularPieces (size_t total, size_t blockSize, unsigned seed)
{
    std::mt19937 rng (seed);
    std::vector<size_t> pieces;
    for (size_t done = 0; done < total;)
    {
        // The modulo gives sizes from 0 to 2 * blockSize inclusive, so both empty calls and calls
        // spanning more than one block occur. Clamping to what is left makes the pieces add up to
        // total exactly; for example, with 30 samples left a draw of 100 becomes 30.
        const size_t piece = std::min<size_t> (rng() % (2 * blockSize + 1), total - done);
        pieces.push_back (piece);
        done += piece;
    }
    return pieces;
}

struct EngineCase
{
    // The engine may choose a block size other than the requested one, so the tests read it back
    // with getBlockSize.
    size_t length, requestedBlockSize;
};

class ConvolutionEngineCases : public ::testing::TestWithParam<EngineCase>
{
};

// Partition lengths are blockSize above 128 and 3 * blockSize at or below it: the
// lengths straddle a partition boundary and include an empty stretch.
const EngineCase engineCases[] = {
    { 1, 64 }, { 191, 64 }, { 192, 64 }, { 193, 64 }, { 1000, 64 },
    { 300, 1 }, { 37, 3 }, { 500, 100 }, { 384, 128 }, { 385, 128 },
    { 255, 200 }, { 256, 256 }, { 257, 256 }, { 1500, 256 }, { 2048, 512 }, { 3000, 1024 },
};

TEST_P (ConvolutionEngineCases, ZeroLatencyMatchesDirectConvolutionInWholeBlocksAndInPieces)
{
    const auto [length, requested] = GetParam();
    const auto h = response (length, 11);
    rilk::ConvolutionEngine engine (h.data(), length, requested);
    const size_t blockSize = engine.getBlockSize();
    // The input runs six blocks beyond the response length, plus an odd remainder so the last
    // whole-block call is partial.
    const auto x = noise (length + 6 * blockSize + 77, 12);
    const auto expected = directConvolution (x, h.data(), length);
    // The tolerance grows with the square root of the response length: for length 1000 it is 2e-6
    // * sqrt(1001) * 8, about 5.1e-4.
    const double tolerance = 2.0e-6 * std::sqrt (static_cast<double> (length + 1)) * 8.0;

    std::vector<float> y (x.size());
    {
        aurelo::test::AllocationGuard guard;
        for (size_t done = 0; done < x.size(); done += blockSize)
        {
            const auto count = std::min (blockSize, x.size() - done);
            engine.processSamples (x.data() + done, y.data() + done, count);
        }
    }
    expectClose (y.data(), expected, tolerance);

    // Irregular pieces, in place.
    engine.reset();
    // After the reset the same expected output must come out, so no state from the first pass may
    // survive; from here on, input and output point at the same samples.
    y = x;
    const auto pieces = irregularPieces (x.size(), blockSize, 13);
    {
        aurelo::test::AllocationGuard guard;
        size_t done = 0;
        for (auto piece : pieces)
        {
            engine.processSamples (y.data() + done, y.data() + done, piece);
            done += piece;
        }
    }
    expectClose (y.data(), expected, tolerance);
}

TEST_P (ConvolutionEngineCases, AddedLatencyIsExactlyOneBlock)
{
    const auto [length, requested] = GetParam();
    const auto h = response (length, 21);
    rilk::ConvolutionEngine engine (h.data(), length, requested);
    const size_t blockSize = engine.getBlockSize();
    const auto x = noise (length + 6 * blockSize + 31, 22);
    // The expected output is the direct convolution shifted right by one engine block, with zeros
    // before it.
    const auto expected = directConvolution (x, h.data(), length, blockSize);
    const double tolerance = 2.0e-6 * std::sqrt (static_cast<double> (length + 1)) * 8.0;

    auto y = x;
    const auto pieces = irregularPieces (x.size(), blockSize, 23);
    {
        aurelo::test::AllocationGuard guard;
        size_t done = 0;
        for (auto piece : pieces)
        {
            engine.processSamplesWithAddedLatency (y.data() + done, y.data() + done, piece);
            done += piece;
        }
    }
    expectClose (y.data(), expected, tolerance);
}

INSTANTIATE_TEST_SUITE_P (Lengths, ConvolutionEngineCases, ::testing::ValuesIn (engineCases));

TEST (ConvolutionEngine, EmptyStretchPassesTheInputThroughAndEmptyCallsChangeNothing)
{
    // A null response of length zero still yields one partition.
    rilk::ConvolutionEngine engine (nullptr, 0, 64);
    EXPECT_EQ (engine.getPartitionCount(), 1u);

    const auto x = noise (1000, 31);
    std::vector<float> y (x.size(), 0.0f);
    float untouched = 42.0f;
    size_t done = 0;
    for (auto piece : irregularPieces (x.size(), 64, 32))
    {
        engine.processSamples (x.data() + done, y.data() + done, piece);
        // A zero-length call between real pieces, pointing at a single float, must neither write
        // that float nor disturb the engine's running state.
        engine.processSamples (x.data(), &untouched, 0);
        done += piece;
    }
    EXPECT_EQ (untouched, 42.0f);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], x[i], 1.0e-6) << i;
}

TEST (ConvolutionEngine, ResetForgetsTheInputButKeepsTheResponse)
{
    const auto h = response (700, 41);
    rilk::ConvolutionEngine engine (h.data(), h.size(), 128);
    auto junk = noise (1000, 42);
    // This fills the engine's history with unrelated input before the reset.
    engine.processSamples (junk.data(), junk.data(), junk.size());
    engine.reset();

    std::vector<float> impulse (1000, 0.0f);
    impulse[0] = 1.0f;
    engine.processSamples (impulse.data(), impulse.data(), impulse.size());
    // An impulse after the reset must return the response itself and then zeros; anything left of
    // the junk would show up here.
    for (size_t i = 0; i < impulse.size(); ++i)
        ASSERT_NEAR (impulse[i], i < h.size() ? h[i] : 0.0f, 1.0e-5) << i;
}

juce::AudioBuffer<float> stereoResponse (int length, unsigned seed)
{
    juce::AudioBuffer<float> buffer (2, length);
    for (int c = 0; c < 2; ++c)
    {
        // Each channel uses its own seed, so the two sides of the response differ.
        const auto h = response (static_cast<size_t> (length), seed + static_cast<unsigned> (c));
        std::copy (h.begin(), h.end(), buffer.getWritePointer (c));
    }
    return buffer;
}

// Stereo in place in irregular host blocks up to the maximum; each channel against
// the direct convolution with its own side of the response.
void checkMultichannel (const juce::AudioBuffer<float>& ir, int maximumBlockSize, const std::vector<float> (&input)[2], double tolerance)
{
    rilk::MultichannelEngine engine (ir, maximumBlockSize, 1024);
    const auto total = input[0].size();

    juce::AudioBuffer<float> io (2, static_cast<int> (total));
    for (int c = 0; c < 2; ++c)
        std::copy (input[c].begin(), input[c].end(), io.getWritePointer (c));

    {
        aurelo::test::AllocationGuard guard;
        // Seeding from the maximum block size keeps the host piece sequence the same on every run
        // of a configuration.
        std::mt19937 rng (static_cast<unsigned> (maximumBlockSize));
        for (size_t done = 0; done < total;)
        {
            // Host blocks run from 0 up to maximumBlockSize samples, never more.
            const auto count = std::min<size_t> (rng() % static_cast<unsigned> (maximumBlockSize + 1), total - done);
            juce::dsp::AudioBlock<float> block (io);
            // The same sub-block is passed as input and output, so processing is in place.
            auto sub = block.getSubBlock (done, count);
            engine.processSamples (sub, sub);
            done += count;
        }
    }

    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE (c);
        // A mono response has one channel, so both outputs are checked against channel 0.
        const int side = std::min (c, ir.getNumChannels() - 1);
        const auto expected = directConvolution (input[c], ir.getReadPointer (side), static_cast<size_t> (ir.getNumSamples()));
        expectClose (io.getReadPointer (c), expected, tolerance);
    }
}

TEST (MultichannelEngine, PartitionTableRowsMatchDirectConvolution)
{
    // These rows give the expected head engine layout per maximum host block size. A maximum of
    // 441 gets a 512-sample block. Blocks up to 128 get an FFT four times the block and three
    // input spectra per partition. Larger blocks get an FFT twice the block and one spectrum per
    // partition.
    struct Row { int maximumBlockSize; size_t blockSize, fftSize, partitions, inputSpectra; };
    const Row rows[] = {
        { 64, 64, 256, 6, 18 },   { 128, 128, 512, 3, 9 },  { 256, 256, 512, 5, 5 },   { 441, 512, 1024, 3, 3 },
        { 512, 512, 1024, 3, 3 }, { 1024, 1024, 2048, 2, 2 }, { 2048, 2048, 4096, 1, 1 },
    };
    const auto ir = stereoResponse (3000, 51);
    const std::vector<float> input[2] = { noise (9000, 52), noise (9000, 53) };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.maximumBlockSize);
        rilk::MultichannelEngine engine (ir, row.maximumBlockSize, 1024);
        const auto& head = engine.getHeadEngine (0);
        EXPECT_EQ (head.getBlockSize(), row.blockSize);
        EXPECT_EQ (head.getFFTSize(), row.fftSize);
        EXPECT_EQ (head.getPartitionCount(), row.partitions);
        EXPECT_EQ (head.getInputHistoryCount(), row.inputSpectra);
        // At 3000 samples the response goes past the head, so every row expects a tail.
        EXPECT_TRUE (engine.hasTail());

        checkMultichannel (ir, row.maximumBlockSize, input, 2.0e-4);
    }
}

// The full-length room response: sparse input reaches every tail partition while the
// direct convolution stays cheap.
TEST (MultichannelEngine, LongResponseMatchesDirectConvolution)
{
    const auto ir = stereoResponse (36000, 61);
    // The input is longer than the response, so an impulse near its start is followed through
    // every tail partition before the input ends.
    const std::vector<float> input[2] = { sparse (45000, 62), sparse (45000, 63) };
    checkMultichannel (ir, 512, input, 2.0e-4);
    // This repeats the check with a small block size, which takes the four-times FFT layout from
    // the table above.
    checkMultichannel (ir, 64, input, 2.0e-4);
}

TEST (MultichannelEngine, HeadOnlyUpToTheHeadSizeAndMonoFeedsBothChannels)
{
    struct Row { int length; bool tail; };
    // With 1024 as the constructor's third argument, lengths up to 1024 stay in the head, while
    // 1025 and above need a tail.
    for (auto row : { Row { 700, false }, Row { 1024, false }, Row { 1025, true }, Row { 2048, true } })
    {
        SCOPED_TRACE (row.length);
        // A mono response: checkMultichannel then expects both output channels to use it.
        juce::AudioBuffer<float> ir (1, row.length);
        const auto h = response (static_cast<size_t> (row.length), 71);
        std::copy (h.begin(), h.end(), ir.getWritePointer (0));
        EXPECT_EQ (rilk::MultichannelEngine (ir, 256, 1024).hasTail(), row.tail);

        const std::vector<float> input[2] = { noise (5000, 72), noise (5000, 73) };
        checkMultichannel (ir, 256, input, 1.0e-4);
    }
}

TEST (MultichannelEngine, ExtraOutputChannelsCopyTheFirst)
{
    const auto ir = stereoResponse (1500, 81);
    rilk::MultichannelEngine engine (ir, 128, 1024);
    // Three output channels come from two input channels.
    juce::AudioBuffer<float> in (2, 128), out (3, 128);
    const auto x = noise (128, 82);
    // Both input channels carry the same noise, so any difference between outputs 0 and 1 comes
    // from the two response sides.
    for (int c = 0; c < 2; ++c)
        std::copy (x.begin(), x.end(), in.getWritePointer (c));
    out.clear();
    engine.processSamples (juce::dsp::AudioBlock<const float> (in), juce::dsp::AudioBlock<float> (out));
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (out.getSample (2, i), out.getSample (0, i));
    // The sides of the response differ, so outputs 0 and 1 differ at a sample well inside the
    // block.
    EXPECT_NE (out.getSample (1, 100), out.getSample (0, 100));
}

TEST (MultichannelEngine, BlocksLongerThanTheMaximumAreTakenInPieces)
{
    const auto ir = stereoResponse (2500, 91);
    const std::vector<float> input[2] = { noise (3000, 92), noise (3000, 93) };
    // The maximum is 256, followed by a single call with all 3000 samples.
    rilk::MultichannelEngine engine (ir, 256, 1024);
    juce::AudioBuffer<float> io (2, 3000);
    for (int c = 0; c < 2; ++c)
        std::copy (input[c].begin(), input[c].end(), io.getWritePointer (c));
    juce::dsp::AudioBlock<float> block (io);
    engine.processSamples (block, block);
    for (int c = 0; c < 2; ++c)
        expectClose (io.getReadPointer (c), directConvolution (input[c], ir.getReadPointer (c), 2500), 1.0e-4);
}
} // namespace
