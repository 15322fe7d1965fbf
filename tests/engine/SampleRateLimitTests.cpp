// A host (or a file header) may pass any rate to prepareToPlay. Above the highest
// rate the processor suspends itself as below the lowest: it prepares nothing, so
// an absurd rate costs no memory, and its output is silence. The checks run in a
// child process with an address-space limit, so a preparation that allocates per
// second of audio at gigahertz ends the child, not the test run.
#include "engine/PluginProcessor.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/BoundedProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
constexpr const char* childFlag = "AURELO_SAMPLE_RATE_LIMIT_CHILD";

void prepare (brumo::PluginProcessor& processor, double sampleRate, int blockSize)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

float peakAfterOneBlock (brumo::PluginProcessor& processor)
{
    juce::AudioBuffer<float> block (2, 512);
    for (int i = 0; i < block.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            block.setSample (c, i, 0.5f * std::sin (0.05f * static_cast<float> (i)));
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    return block.getMagnitude (0, block.getNumSamples());
}
} // namespace

TEST (SampleRateLimitChild, RatesAboveTheHighestPrepareNothing)
{
    if (std::getenv (childFlag) == nullptr)
        GTEST_SKIP() << "runs in the bounded child of SampleRateLimit.RatesAboveTheHighestSuspendTheProcessor";

    brumo::PluginProcessor processor;
    for (const double sampleRate : { 384000.5, 768000.0, 64.0e6, 256.0e6, 2.0e9, 1.0e300, std::numeric_limits<double>::max() })
    {
        SCOPED_TRACE (sampleRate);
        aurelo::test::AllocationGuard guard;
        prepare (processor, sampleRate, 512);
        EXPECT_EQ (guard.release(), 0u);
        EXPECT_TRUE (processor.isSuspended());
        EXPECT_EQ (peakAfterOneBlock (processor), 0.0f);
        processor.releaseResources();
    }

    // The highest rate itself runs, and wakes a suspended processor.
    prepare (processor, brumo::PluginProcessor::highestSampleRate, 512);
    EXPECT_FALSE (processor.isSuspended());
    EXPECT_GT (peakAfterOneBlock (processor), 0.0f);
}

TEST (SampleRateLimit, RatesAboveTheHighestSuspendTheProcessor)
{
    if (std::getenv (childFlag) != nullptr)
        GTEST_SKIP();

    // 64 MHz alone needed 7 GB when the rate was not limited; a prepared processor
    // at the highest rate needs a fraction of the limit.
    const auto outcome = aurelo::test::BoundedProcess::run (
        { "/proc/self/exe", "--gtest_filter=SampleRateLimitChild.*" }, {}, { rlim_t (3) << 30, 120 },
        { std::string (childFlag) + "=1" });
    EXPECT_TRUE (outcome.exited (0)) << outcome.describe();
    EXPECT_NE (outcome.output.find ("[  PASSED  ] 1 test"), std::string::npos) << outcome.output;
}
