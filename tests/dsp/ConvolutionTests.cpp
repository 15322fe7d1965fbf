/*
 * Tests the top-level convolution processor end to end: loading WAV responses from memory,
 * preparing for a sample rate, block size and channel count, processing in blocks, swapping
 * responses with a crossfade, resetting, rejecting undecodable data, and being destroyed with work
 * still queued. Helpers write 16-bit mono WAV bytes, run a direct double-precision convolution and
 * prepare the embedded response with the expected normalisation. Most tests use
 * ManualLoaderConvolution, where queued loads run only at runLoader or inside prepare. That fixes
 * each call order: load, prepare, then process, with later loads picked up by processing. The last
 * test instead lets the background thread run while another thread processes under a shared lock.
 */
#include "dsp/Convolution.h"
#include "dsp/ConvolutionEngineQueue.h"
#include "dsp/SampledResponse.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/SeededNoise.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using Buffer = juce::AudioBuffer<float>;

// A mono 16-bit PCM WAV file holding the given samples.
std::vector<std::uint8_t> makeWav (int sampleRate, const std::vector<std::int16_t>& samples)
{
    std::vector<std::uint8_t> out;
    // This writes value little-endian, low byte first, using numBytes bytes.
    const auto put = [&out] (std::uint32_t value, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i)
            out.push_back (static_cast<std::uint8_t> (value >> (8 * i)));
    };
    const auto tag = [&out] (const char* text)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back (static_cast<std::uint8_t> (text[i]));
    };
    // Each 16-bit sample takes two bytes. The RIFF size is the 36 header bytes after the size
    // field plus the data, so 7 samples give 14 data bytes and a RIFF size of 50.
    const auto dataBytes = static_cast<std::uint32_t> (2 * samples.size());
    tag ("RIFF");
    put (36 + dataBytes, 4);
    tag ("WAVE");
    tag ("fmt ");
    // The fmt chunk holds 16 bytes: PCM format 1, one channel, the rate, a byte rate of two bytes
    // per frame, block align 2 and 16 bits per sample.
    put (16, 4);
    put (1, 2);
    put (1, 2);
    put (static_cast<std::uint32_t> (sampleRate), 4);
    put (static_cast<std::uint32_t> (2 * sampleRate), 4);
    put (2, 2);
    put (16, 2);
    tag ("data");
    put (dataBytes, 4);
    for (const auto sample : samples)
        put (static_cast<std::uint16_t> (sample), 2);
    return out;
}

// A single impulse of half scale at the given position: normalised, it becomes 0.125.
std::vector<std::uint8_t> makeImpulseWav (int sampleRate, int position)
{
    std::vector<std::int16_t> samples (static_cast<size_t> (position + 1), 0);
    // 16384 is half of the 16-bit full scale of 32768.
    samples.back() = 16384;
    return makeWav (sampleRate, samples);
}

// Runs the buffer through the convolution in place, in blocks of the given size.
void processInBlocks (rilk::Convolution& convolution, Buffer& buffer, int blockSize)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        // The last block is shorter when the buffer length is not a multiple of blockSize.
        const int length = std::min (blockSize, buffer.getNumSamples() - start);
        const auto block = juce::dsp::AudioBlock<float> (buffer).getSubBlock (static_cast<size_t> (start), static_cast<size_t> (length));
        convolution.processSamples (block, block);
    }
}

// Direct convolution in double precision; output channel c uses response channel
// min(c, response channels - 1).
Buffer directConvolution (const Buffer& input, const Buffer& response)
{
    Buffer output (input.getNumChannels(), input.getNumSamples());
    for (int c = 0; c < input.getNumChannels(); ++c)
    {
        const int rc = std::min (c, response.getNumChannels() - 1);
        const float* h = response.getReadPointer (rc);
        const float* x = input.getReadPointer (c);
        for (int n = 0; n < input.getNumSamples(); ++n)
        {
            double sum = 0.0;
            // k stops at n, so x[n - k] never reads before the start, and it also stops at the
            // response's last sample.
            for (int k = 0; k <= std::min (n, response.getNumSamples() - 1); ++k)
                sum += static_cast<double> (h[k]) * x[n - k];
            output.setSample (c, n, static_cast<float> (sum));
        }
    }
    return output;
}

// The embedded response as the convolution should prepare it at its own rate:
// scaled so the louder channel's energy is 1/64.
Buffer preparedEmbeddedResponse()
{
    // The false flag lets the stream read the embedded bytes without copying them; only the
    // decoded buffer is kept.
    auto response = rilk::readResponse (std::make_unique<juce::MemoryInputStream> (
                                            BinaryData::ShortReverb_wav, static_cast<size_t> (BinaryData::ShortReverb_wavSize), false))
                        .buffer;
    double loudest = 0.0;
    for (int c = 0; c < response.getNumChannels(); ++c)
    {
        double energy = 0.0;
        for (int i = 0; i < response.getNumSamples(); ++i)
            energy += static_cast<double> (response.getSample (c, i)) * response.getSample (c, i);
        loudest = std::max (loudest, energy);
    }
    // Scaling by 0.125 / sqrt(E) of the loudest channel makes that channel's energy 0.125 squared;
    // the other channel keeps its energy ratio to it.
    response.applyGain (static_cast<float> (0.125 / std::sqrt (loudest)));
    return response;
}

double maxDifference (const Buffer& a, const Buffer& b, int start = 0, int end = -1)
{
    // An end below zero means the whole length. Only a's channels are compared, so b needs at
    // least as many.
    if (end < 0)
        end = a.getNumSamples();
    double worst = 0.0;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = start; i < end; ++i)
            worst = std::max (worst, static_cast<double> (std::abs (a.getSample (c, i) - b.getSample (c, i))));
    return worst;
}

// A convolution whose loader thread is stopped: commands run only when the test says
// so (runLoader) or inside prepare, which makes every hand-over deterministic.
struct ManualLoaderConvolution
{
    ManualLoaderConvolution()
    {
        auto queue = std::make_unique<rilk::ConvolutionMessageQueue>();
        // The raw pointer is taken before ownership moves into the convolution. Moving the
        // unique_ptr does not move the queue object, so the pointer keeps naming it.
        loader = &queue->getQueue();
        loader->stopThread (-1);
        convolution = std::make_unique<rilk::Convolution> (1024, std::move (queue));
    }

    void runLoader() { loader->popAll(); }

    rilk::BackgroundMessageQueue* loader = nullptr;
    std::unique_ptr<rilk::Convolution> convolution;
};

juce::dsp::ProcessSpec specFor (double sampleRate, int blockSize, int numChannels = 2)
{
    // ProcessSpec fields come in order: sample rate, maximum block size, channel count.
    return { sampleRate, static_cast<juce::uint32> (blockSize), static_cast<juce::uint32> (numChannels) };
}
} // namespace

TEST (Convolution, LeavesTheBlockUntouchedBeforeTheFirstPrepare)
{
    // A regular queue whose thread runs, but prepare is never called, so the output must equal the
    // input exactly.
    rilk::Convolution convolution (1024, std::make_unique<rilk::ConvolutionMessageQueue>());
    convolution.loadImpulseResponse (BinaryData::ShortReverb_wav, static_cast<size_t> (BinaryData::ShortReverb_wavSize));

    const auto input = aurelo::test::seededNoise (2, 512, 1, 0.5f);
    auto output = input;
    processInBlocks (convolution, output, 512);
    EXPECT_EQ (maxDifference (input, output), 0.0);
}

TEST (Convolution, PrepareRunsAQueuedLoadSoTheFirstBlockEqualsTheDirectConvolution)
{
    const auto response = preparedEmbeddedResponse();
    const auto input = aurelo::test::seededNoise (2, 6000, 2, 0.5f);
    const auto expected = directConvolution (input, response);

    // Blocks smaller and larger than the head, and a block size that is no power of two.
    for (const int blockSize : { 64, 441, 2048 })
    {
        SCOPED_TRACE (blockSize);
        ManualLoaderConvolution fixture;
        fixture.convolution->loadImpulseResponse (BinaryData::ShortReverb_wav,
                                                  static_cast<size_t> (BinaryData::ShortReverb_wavSize));
        // The loader thread is stopped and runLoader is never called, so the response can only
        // have been loaded by prepare.
        fixture.convolution->prepare (specFor (48000.0, blockSize));

        auto output = input;
        processInBlocks (*fixture.convolution, output, blockSize);
        EXPECT_LT (maxDifference (output, expected), 2.0e-5);
    }
}

TEST (Convolution, ConvolvesAMonoBlockWithTheLeftChannel)
{
    auto response = preparedEmbeddedResponse();
    const auto input = aurelo::test::seededNoise (1, 3000, 3, 0.5f);
    // Only the left channel of the response is kept, so the direct convolution of the mono input
    // uses it.
    Buffer left (1, response.getNumSamples());
    left.copyFrom (0, 0, response, 0, 0, response.getNumSamples());
    const auto expected = directConvolution (input, left);

    ManualLoaderConvolution fixture;
    fixture.convolution->loadImpulseResponse (BinaryData::ShortReverb_wav, static_cast<size_t> (BinaryData::ShortReverb_wavSize));
    fixture.convolution->prepare (specFor (48000.0, 256, 1));
    auto output = input;
    processInBlocks (*fixture.convolution, output, 256);
    EXPECT_LT (maxDifference (output, expected), 2.0e-5);
}

TEST (Convolution, ALateEngineCrossfadesInOverFiftyMillisecondsAndAFurtherOneWaitsForTheEnd)
{
    for (const int sampleRate : { 44100, 48000 })
    {
        SCOPED_TRACE (sampleRate);
        constexpr int blockSize = 256;
        const int rampLength = sampleRate / 20; // floor (0.05 * rate): 2205, 2400
        const auto first = makeImpulseWav (sampleRate, 0), second = makeImpulseWav (sampleRate, 5),
                   third = makeImpulseWav (sampleRate, 9);

        ManualLoaderConvolution fixture;
        auto& convolution = *fixture.convolution;
        convolution.loadImpulseResponse (first.data(), first.size());
        // Prepare loads the first response, a plain impulse at sample 0, so before any swap the
        // output equals 0.125 times the input.
        convolution.prepare (specFor (sampleRate, blockSize));

        // The run lasts four crossfade lengths, so both swaps finish long before the end.
        const int total = 4 * rampLength;
        const auto input = aurelo::test::seededNoise (2, total, 4, 0.5f);
        auto output = input;

        // The second response becomes ready before the first block; the third during
        // the crossfade to the second.
        convolution.loadImpulseResponse (second.data(), second.size());
        // The second engine is ready before the first block, so it is taken at sample 0 and
        // crossfaded in from there.
        fixture.runLoader();
        const int thirdReadyAt = 4 * blockSize;
        int thirdTakenAt = -1;
        for (int start = 0; start < total; start += blockSize)
        {
            if (start == thirdReadyAt)
            {
                convolution.loadImpulseResponse (third.data(), third.size());
                fixture.runLoader();
            }
            // The third is taken at the first block that starts after it became ready and after
            // the first crossfade. At 44100 the ramp is 2205 and the first block start at or past
            // it is 2304; at 48000 it is 2560.
            if (thirdTakenAt < 0 && start > thirdReadyAt && start >= rampLength)
                thirdTakenAt = start; // the first block after the crossfade has ended

            const int length = std::min (blockSize, total - start);
            const auto block = juce::dsp::AudioBlock<float> (output).getSubBlock (static_cast<size_t> (start), static_cast<size_t> (length));
            convolution.processSamples (block, block);
        }

        // Model: each response is 0.125 at its delay, and an engine hears the input only
        // from the block where it was taken. The previous engine's gain is a
        // single-precision ramp 1 - 1/S, 1 - 2/S, ... (accumulated step by step) that is
        // exactly 0 at the S-th sample and stays there; the new one's is 1 minus that.
        std::vector<float> ramp (static_cast<size_t> (rampLength));
        float gain = 1.0f;
        for (int k = 0; k < rampLength; ++k)
            ramp[static_cast<size_t> (k)] = gain = (k + 1 < rampLength ? gain - 1.0f / static_cast<float> (rampLength) : 0.0f);
        const auto previousGain = [&ramp, rampLength] (int k) // k: samples since the swap
        { return k < rampLength ? ramp[static_cast<size_t> (k)] : 0.0f; };
        const auto engine = [&input] (int c, int n, int delay, int takenAt)
        { return n - delay >= takenAt ? 0.125f * input.getSample (c, n - delay) : 0.0f; };

        float worst = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < total; ++n)
            {
                // Before the third is taken, the swap is at sample 0, from the first response
                // (delay 0) to the second (delay 5). From thirdTakenAt on, it is from the second
                // to the third (delay 9), which hears the input only from the block it was taken
                // at.
                const bool third = n >= thirdTakenAt;
                const int swap = third ? thirdTakenAt : 0;
                const float g = previousGain (n - swap);
                const float previous = third ? engine (c, n, 5, 0) : engine (c, n, 0, 0);
                const float current = third ? engine (c, n, 9, thirdTakenAt) : engine (c, n, 5, 0);
                // At n = 0, g is 1 - 1/S, so the output is almost all the previous engine; after S
                // samples g is 0 and only the current engine remains.
                const float expected = current * (1.0f - g) + previous * g;
                worst = std::max (worst, std::abs (output.getSample (c, n) - expected));
            }
        EXPECT_LT (worst, 1.0e-6);
    }
}

TEST (Convolution, SteadyProcessingAndACrossfadeAllocateNothing)
{
    const auto first = makeImpulseWav (48000, 0), second = makeImpulseWav (48000, 3);
    ManualLoaderConvolution fixture;
    fixture.convolution->loadImpulseResponse (BinaryData::ShortReverb_wav, static_cast<size_t> (BinaryData::ShortReverb_wavSize));
    fixture.convolution->prepare (specFor (48000.0, 128));

    auto buffer = aurelo::test::seededNoise (2, 128 * 60, 5, 0.5f);
    processInBlocks (*fixture.convolution, buffer, 128); // warm up
    fixture.convolution->loadImpulseResponse (second.data(), second.size());
    fixture.runLoader();

    // Everything until the end of the test runs under the guard: the swap and crossfade, the reset
    // and further processing.
    aurelo::test::AllocationGuard guard;
    processInBlocks (*fixture.convolution, buffer, 128);    // takes the engine, crossfades
    fixture.convolution->reset();                            // hands the replaced engine over
    processInBlocks (*fixture.convolution, buffer, 128);
}

TEST (Convolution, ResetClearsTheTailButKeepsTheResponse)
{
    // These are raw 16-bit values; the normalisation divides out the decoder's fixed scale, so the
    // expected taps can be computed from the integers.
    const auto response = makeWav (48000, { 0, 8192, -4096, 2048, 0, 0, 1000 });
    ManualLoaderConvolution fixture;
    fixture.convolution->loadImpulseResponse (response.data(), response.size());
    fixture.convolution->prepare (specFor (48000.0, 64));

    auto noise = aurelo::test::seededNoise (2, 640, 6, 0.5f);
    // This fills the history with noise that the reset must clear.
    processInBlocks (*fixture.convolution, noise, 64);
    fixture.convolution->reset();

    Buffer impulse (2, 64);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    processInBlocks (*fixture.convolution, impulse, 64);

    // The response, normalised (energy 1/64), and nothing of the noise before the reset.
    const double norm = 0.125 / std::sqrt (8192.0 * 8192 + 4096.0 * 4096 + 2048.0 * 2048 + 1000.0 * 1000);
    // The energy is 8192 squared plus 4096, 2048 and 1000 squared, 89080384 in all. So norm is
    // about 0.125 / 9438.2, roughly 1.324e-5, and the tap 8192 becomes about 0.1085.
    const int taps[] = { 0, 8192, -4096, 2048, 0, 0, 1000 };
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            EXPECT_NEAR (impulse.getSample (c, i), i < 7 ? taps[i] * norm : 0.0, 1.0e-6) << c << ", " << i;
}

TEST (Convolution, DataThatDoesNotDecodeKeepsThePreviousResponse)
{
    const auto good = makeImpulseWav (48000, 2);
    // The text starts with the RIFF tag, but nothing after it forms a WAVE header.
    const std::string text = "RIFF but not really a wave file at all";
    const std::vector<std::uint8_t> garbage (text.begin(), text.end());
    // Empty data is the second bad case.
    const std::vector<std::uint8_t> nothing;

    ManualLoaderConvolution fixture;
    auto& convolution = *fixture.convolution;
    convolution.loadImpulseResponse (good.data(), good.size());
    convolution.prepare (specFor (48000.0, 128));

    for (const auto* bad : { &garbage, &nothing })
    {
        convolution.loadImpulseResponse (bad->data(), bad->size());
        // The failed load runs here; the prepare below must still find the earlier response.
        fixture.runLoader();
        convolution.prepare (specFor (48000.0, 128)); // rebuilds from the stored response

        Buffer impulse (2, 128);
        impulse.clear();
        impulse.setSample (0, 0, 1.0f);
        impulse.setSample (1, 0, 1.0f);
        processInBlocks (convolution, impulse, 128);
        // Only the good response's impulse at sample 2 may appear, at 0.125.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i)
                ASSERT_NEAR (impulse.getSample (c, i), i == 2 ? 0.125f : 0.0f, 1.0e-6f) << c << ", " << i;
    }
}

TEST (Convolution, DestroyedWhileItsLoadIsQueuedLoadsNothing)
{
    // The data is gone before the convolution: a load that ran would read freed memory
    // (the sanitizer build reports that).
    ManualLoaderConvolution fixture;
    {
        // The bytes are freed at the end of this scope while the load is still queued, since
        // neither runLoader nor prepare is called.
        const auto response = makeImpulseWav (48000, 0);
        fixture.convolution->loadImpulseResponse (response.data(), response.size());
    }
    // Destroying the convolution with the load still queued must not read the freed bytes.
    fixture.convolution.reset();
    SUCCEED();
}

TEST (ConvolutionEngineQueue, ALoadThatRunsAfterTheQueueIsGoneDoesNothing)
{
    struct IdleQueue : rilk::BackgroundMessageQueue
    {
        IdleQueue() : rilk::BackgroundMessageQueue (4) {}
    } messageQueue;

    auto response = std::make_unique<std::vector<std::uint8_t>> (makeImpulseWav (48000, 0));

    // Control case: with the owner alive, popAll runs the load and an engine appears.
    auto alive = std::make_shared<rilk::ConvolutionEngineQueue> (messageQueue, 1024);
    alive->loadImpulseResponse (response->data(), response->size());
    messageQueue.popAll();
    EXPECT_NE (alive->getEngine(), nullptr);

    auto gone = std::make_shared<rilk::ConvolutionEngineQueue> (messageQueue, 1024);
    gone->loadImpulseResponse (response->data(), response->size());
    // The owner and then the bytes are destroyed before the queue runs the pending load.
    gone.reset();
    response.reset();
    messageQueue.popAll(); // would read freed data if it loaded
}

TEST (ConvolutionStress, LoadsAndPreparesInterleavedWithProcessingOnAnotherThread)
{
    // The host never processes while it prepares: a mutex stands for that rule. The
    // loader thread meanwhile reads responses, builds engines and destroys old ones
    // while the audio thread takes engines and crossfades.
    const auto shortResponse = makeImpulseWav (44100, 40);
    // A 3000-sample response decaying with a time constant of 400 samples, with signs repeating
    // three positive then four negative; at i = 400 the value is 8000 * e^-1, about 2943.
    std::vector<std::int16_t> longSamples (3000);
    for (size_t i = 0; i < longSamples.size(); ++i)
        longSamples[i] = static_cast<std::int16_t> (8000.0 * std::exp (-static_cast<double> (i) / 400.0) * ((i % 7) < 3 ? 1 : -1));
    const auto longResponse = makeWav (48000, longSamples);
    const std::string text = "no audio here";

    rilk::Convolution convolution (1024, std::make_unique<rilk::ConvolutionMessageQueue>());
    std::mutex host;
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    // Written only by the audio thread under the host lock and read after join.
    bool allFinite = true;

    {
        const std::lock_guard<std::mutex> lock (host);
        convolution.loadImpulseResponse (longResponse.data(), longResponse.size());
        convolution.prepare (specFor (48000.0, 256));
    }

    std::thread audio ([&]
    {
        auto buffer = aurelo::test::seededNoise (2, 512, 7, 0.5f);
        while (! done.load())
        {
            {
                const std::lock_guard<std::mutex> lock (host);
                // Each call takes 200 samples, no more than the smallest block size passed to
                // prepare.
                const auto block = juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, 200);
                convolution.processSamples (block, block);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 200; ++i)
                        allFinite = allFinite && std::isfinite (buffer.getSample (c, i));
                // The processed block, halved and offset by 0.1, becomes the next input, so each
                // block's input depends on all the earlier output.
                block.multiplyBy (0.5f);
                block.add (0.1f);
            }
            // Counted outside the lock; the main thread waits on it.
            ++blocks;
            std::this_thread::yield();
        }
    });

    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    const int blockSizes[] = { 200, 256, 512 };
    for (int round = 0; round < 60; ++round)
    {
        {
            const std::lock_guard<std::mutex> lock (host);
            // Round 0 loads the short response, round 1 the long one, round 2 data that is not
            // audio, and round 3 nothing.
            switch (round % 4)
            {
                case 0: convolution.loadImpulseResponse (shortResponse.data(), shortResponse.size()); break;
                case 1: convolution.loadImpulseResponse (longResponse.data(), longResponse.size()); break;
                case 2: convolution.loadImpulseResponse (text.data(), text.size()); break;
                default: break;
            }
            // Every third round prepares again. The index (round / 3) % 3 moves rate and block
            // size together: round 0 gives 44100 and 200, round 3 gives 48000 and 256, round 6
            // gives 96000 and 512, and round 9 starts over.
            if (round % 3 == 0)
                convolution.prepare (specFor (rates[round % 3 == 0 ? (round / 3) % 3 : 0], blockSizes[(round / 3) % 3]));
            // Every fifth round resets; rounds 0, 15, 30 and 45 also prepare in the same locked
            // step.
            if (round % 5 == 0)
                convolution.reset();
        }

        // Let the audio thread and the loader run for a few blocks before the next change.
        const int target = blocks.load() + 5;
        // This spins until the audio thread has done five more blocks.
        while (blocks.load() < target)
            std::this_thread::yield();
    }

    // This stops the audio loop; join comes before allFinite is read.
    done = true;
    audio.join();
    EXPECT_TRUE (allFinite);
}
