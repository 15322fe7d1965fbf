/*
 * Loads the same embedded response into both convolutions and prepares both with one spec. It
 * waits until the framework's convolution reports a response, then gives each its own copy of the
 * same noise, processed in place. The two calls are timed separately with a steady clock. Only
 * rilk's time drives the benchmark, and both totals feed the counters.
 */
#include "dsp/Convolution.h"

#include <BinaryData.h>
#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <chrono>

// rilk::Convolution against the framework's non-uniform convolution (head 1024) on the
// embedded response, 48 kHz stereo, in place. Both run in the same iteration; the
// reported time is rilk's, and "ratio" is rilk's time over the framework's (below 1:
// rilk is faster).
static void convolutionVersusFramework (benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    const int blockSize = static_cast<int> (state.range (0));
    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (blockSize), 2 };
    const auto* data = BinaryData::ShortReverb_wav;
    const auto size = static_cast<size_t> (BinaryData::ShortReverb_wavSize);

    // The response is loaded before prepare, the same order the framework's convolution gets
    // below.
    rilk::Convolution ours (1024, std::make_unique<rilk::ConvolutionMessageQueue>());
    ours.loadImpulseResponse (data, size);
    ours.prepare (spec);

    juce::dsp::Convolution theirs { juce::dsp::Convolution::NonUniform { 1024 } };
    // Stereo, untrimmed, full length (size 0) and normalised.
    theirs.loadImpulseResponse (data, size, juce::dsp::Convolution::Stereo::yes, juce::dsp::Convolution::Trim::no, 0,
                                juce::dsp::Convolution::Normalise::yes);
    theirs.prepare (spec);
    // Each pass sleeps 5 ms and then processes a silent block, giving the framework's convolution
    // a chance to take up the loaded response. It repeats until the reported response size is
    // nonzero.
    while (theirs.getCurrentIRSize() == 0) // its prepare does not wait for the load
    {
        juce::Thread::sleep (5);
        juce::AudioBuffer<float> warmUp (2, blockSize);
        warmUp.clear();
        juce::dsp::AudioBlock<float> block (warmUp);
        theirs.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    juce::AudioBuffer<float> ourBuffer (2, blockSize), theirBuffer (2, blockSize);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ourBuffer.setSample (c, i, random.nextFloat() - 0.5f);
    // Both start from the same noise, so they work on identical input.
    theirBuffer.makeCopyOf (ourBuffer);

    using Clock = std::chrono::steady_clock;
    double ourSeconds = 0.0, theirSeconds = 0.0;
    for (auto _ : state)
    {
        juce::dsp::AudioBlock<float> ourBlock (ourBuffer), theirBlock (theirBuffer);

        // rilk alone runs between t0 and t1, the framework alone between t1 and t2. The scaling
        // below lies outside both intervals.
        const auto t0 = Clock::now();
        ours.processSamples (ourBlock, ourBlock);
        const auto t1 = Clock::now();
        theirs.process (juce::dsp::ProcessContextReplacing<float> (theirBlock));
        const auto t2 = Clock::now();

        // Keeps the signals bounded and non-silent.
        ourBlock.multiplyBy (0.5f).add (0.01f);
        // Each output becomes the next input. Halving it and adding 0.01 keeps the level from
        // growing block after block and stops it from settling to zero.
        theirBlock.multiplyBy (0.5f).add (0.01f);

        const double ourTime = std::chrono::duration<double> (t1 - t0).count();
        ourSeconds += ourTime;
        theirSeconds += std::chrono::duration<double> (t2 - t1).count();
        // Under UseManualTime this value, not the loop's own timing, is the iteration time
        // reported.
        state.SetIterationTime (ourTime);
        benchmark::DoNotOptimize (ourBuffer.getReadPointer (0));
        benchmark::DoNotOptimize (theirBuffer.getReadPointer (0));
    }

    const auto iterations = static_cast<double> (state.iterations());
    state.counters["rilk_us"] = 1.0e6 * ourSeconds / iterations;
    state.counters["juce_us"] = 1.0e6 * theirSeconds / iterations;
    // If the framework's total is zero, the ratio is reported as 0 instead of dividing by zero.
    state.counters["ratio"] = theirSeconds > 0.0 ? ourSeconds / theirSeconds : 0.0;
}
BENCHMARK (convolutionVersusFramework)->RangeMultiplier (2)->Range (64, 2048)->UseManualTime()->Unit (benchmark::kMicrosecond);
