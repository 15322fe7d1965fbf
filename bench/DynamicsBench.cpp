/*
 * Three templates each loop the voice-like signal, rounded to whole pushes or blocks, and time one
 * stage per iteration before reporting the real-time factor. measureWindow pushes mono slices into
 * an RMS window and keeps each result. duckBlocks ducks a fresh stereo copy, keyed by the same
 * voice. compressBlocks runs three compressor stages in series. Reference and fast types go
 * through the same template with the same arguments, so paired results differ only in the type.
 */
#include "bench/BenchSupport.h"
#include "engine/dynamics/Compressor.h"
#include "engine/dynamics/Ducker.h"
#include "engine/dynamics/RmsWindow.h"
#include "tests/engine/dynamics/reference/CompressorReference.h"
#include "tests/engine/dynamics/reference/DuckerReference.h"
#include "tests/engine/dynamics/reference/RmsWindowReference.h"
#include "tools/aurelo-testsignal/VoiceLikeSignal.h"

// The RMS window and the ducker against the straightforward whole-ring sums they
// replace, on the voice-like signal, with warm caches (the signal loops over ten
// seconds). Arguments: sample rate (Hz) and samples pushed per measurement (32 is a
// ducker decision, 512 a level meter's block).
namespace
{
template <typename Window>
void measureWindow (benchmark::State& state)
{
    const auto sampleRate = static_cast<double> (state.range (0));
    const auto pushLength = static_cast<int> (state.range (1));
    // Rounding down to whole pushes makes the wrap below land exactly on zero. At 48 kHz,
    // 32-sample pushes give exactly 15000; 512-sample pushes give 937, so 479744 samples.
    const int loopLength = static_cast<int> (10.0 * sampleRate) / pushLength * pushLength;
    const auto voice = aurelo::makeVoiceLikeSignal (sampleRate, loopLength, 1);

    Window window;
    // Prepared for one channel, with the push length as the block size.
    window.prepare ({ sampleRate, static_cast<juce::uint32> (pushLength), 1 });
    const juce::dsp::AudioBlock<const float> whole (voice);

    int position = 0;
    for (auto _ : state)
    {
        // The measurement goes to DoNotOptimize so the push cannot be dropped. The window's state
        // carries over from one push to the next.
        benchmark::DoNotOptimize (window.pushAndMeasure (whole.getSubBlock (static_cast<size_t> (position), static_cast<size_t> (pushLength))));
        position = position + pushLength == loopLength ? 0 : position + pushLength;
    }

    aurelo::bench::reportRealtimeFactor (state, pushLength, sampleRate);
}

template <typename TheDucker>
void duckBlocks (benchmark::State& state)
{
    const auto sampleRate = static_cast<double> (state.range (0));
    const auto blockSize = static_cast<int> (state.range (1));
    const int loopLength = static_cast<int> (10.0 * sampleRate) / blockSize * blockSize;
    const auto voice = aurelo::makeVoiceLikeSignal (sampleRate, loopLength, 2);

    TheDucker ducker;
    ducker.prepare ({ sampleRate, static_cast<juce::uint32> (blockSize), 2 });
    ducker.setParameters (20.0f, 250.0f, 0.17782794f, 0.56234133f);
    // The ducker changes wet in place, so wet is refilled from the voice on every block.
    juce::AudioBuffer<float> wet (2, blockSize);
    // The key is the same voice as wet, read at the same position.
    const juce::dsp::AudioBlock<const float> key (voice);

    int position = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            wet.copyFrom (c, 0, voice, c, position, blockSize);
        // The sub-block of wet spans the whole buffer, and the key is the matching slice of the
        // looped voice.
        ducker.process (juce::dsp::AudioBlock<float> (wet).getSubBlock (0, static_cast<size_t> (blockSize)),
                        key.getSubBlock (static_cast<size_t> (position), static_cast<size_t> (blockSize)));
        position = position + blockSize == loopLength ? 0 : position + blockSize;
    }

    aurelo::bench::reportRealtimeFactor (state, blockSize, sampleRate);
}

// The chain's three compressor stages in series on a stereo voice, as in the start preset.
template <typename TheCompressor>
void compressBlocks (benchmark::State& state)
{
    const auto sampleRate = static_cast<double> (state.range (0));
    const auto blockSize = static_cast<int> (state.range (1));
    const int loopLength = static_cast<int> (10.0 * sampleRate) / blockSize * blockSize;
    const auto voice = aurelo::makeVoiceLikeSignal (sampleRate, loopLength, 2);

    // Three stages with one settings row each. The rows are fixed for every run of this benchmark.
    TheCompressor stages[3];
    const brumo::CompressorSettings settings[3] {
        { -33.0f, 10.0f, 0.3f, 0.0f, 80.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.3645831f, 0.7f },
        { -18.0f, 4.0f, 0.3f, 0.9f, 100.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.5488166f, 1.0f },
        { -1.0f, 31.0f, 0.0f, 2.4f, 80.0f, 0.0f, 1.0f, 0.0f, 0.0f, 2.2387211f, 1.0f },
    };
    for (int k = 0; k < 3; ++k)
    {
        // prepare takes only the sample rate, and the settings are assigned directly afterwards.
        stages[k].prepare (sampleRate);
        stages[k].settings = settings[k];
    }
    juce::AudioBuffer<float> buffer (2, blockSize);

    int position = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, voice, c, position, blockSize);
        // In series: each stage processes the buffer as the previous stage left it.
        for (auto& stage : stages)
            stage.process (buffer);
        // Passing the output's first sample keeps the chain's result observed.
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
        position = position + blockSize == loopLength ? 0 : position + blockSize;
    }

    aurelo::bench::reportRealtimeFactor (state, blockSize, sampleRate);
}

// The RMS runs use every combination of these, four in all. The ducker uses 64 and 512 samples
// instead, and the compressor runs at 48 kHz only.
const std::vector<std::vector<int64_t>> rmsArguments { { 48000, 192000 }, { 32, 512 } };
} // namespace

static void rmsWindowReference (benchmark::State& state) { measureWindow<brumo::RmsWindowReference> (state); }
BENCHMARK (rmsWindowReference)->ArgsProduct (rmsArguments)->Unit (benchmark::kMicrosecond);

static void rmsWindowFast (benchmark::State& state) { measureWindow<brumo::RmsWindow> (state); }
BENCHMARK (rmsWindowFast)->ArgsProduct (rmsArguments)->Unit (benchmark::kMicrosecond);

static void duckerReference (benchmark::State& state) { duckBlocks<brumo::DuckerReference> (state); }
BENCHMARK (duckerReference)->ArgsProduct ({ { 48000, 192000 }, { 64, 512 } })->Unit (benchmark::kMicrosecond);

static void duckerFast (benchmark::State& state) { duckBlocks<brumo::Ducker> (state); }
BENCHMARK (duckerFast)->ArgsProduct ({ { 48000, 192000 }, { 64, 512 } })->Unit (benchmark::kMicrosecond);

static void compressorStagesReference (benchmark::State& state) { compressBlocks<brumo::CompressorReference> (state); }
BENCHMARK (compressorStagesReference)->ArgsProduct ({ { 48000 }, { 64, 512 } })->Unit (benchmark::kMicrosecond);

static void compressorStagesFast (benchmark::State& state) { compressBlocks<brumo::Compressor> (state); }
BENCHMARK (compressorStagesFast)->ArgsProduct ({ { 48000 }, { 64, 512 } })->Unit (benchmark::kMicrosecond);
