#include "bench/BenchSupport.h"
#include "engine/parameters/ParameterIds.h"
#include "tools/aurelo-testsignal/VoiceLikeSignal.h"

// The whole chain on the voice-like signal, as a singer would feed it. The figure
// is the real-time factor: seconds of audio per second of this thread's CPU time.
namespace
{
enum class Setting
{
    everythingOn,
    startPreset
};

void runVoice (benchmark::State& state, double sampleRate, int blockSize, Setting setting, bool silenceAfterTails)
{
    brumo::PluginProcessor processor;
    if (setting == Setting::everythingOn)
        aurelo::bench::configureEverythingOn (processor, -1);

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // Ten seconds of voice, looped; whole blocks only, so every block is full.
    const int blocksPerLoop = static_cast<int> (10.0 * sampleRate) / blockSize;
    const auto voice = aurelo::makeVoiceLikeSignal (sampleRate, blocksPerLoop * blockSize, 2);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    auto feed = [&] (int block, bool silent)
    {
        if (silent)
            buffer.clear();
        else
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, voice, c, block * blockSize, blockSize);
        processor.processBlock (buffer, midi);
    };

    if (silenceAfterTails)
    {
        // Voice for two seconds, then enough silence for every tail to die (the
        // reverbs stop 2 s after their output falls silent).
        const int voiceBlocks = static_cast<int> (2.0 * sampleRate) / blockSize;
        const int silentBlocks = static_cast<int> (30.0 * sampleRate) / blockSize;
        for (int b = 0; b < voiceBlocks; ++b)
            feed (b, false);
        for (int b = 0; b < silentBlocks; ++b)
            feed (0, true);
    }
    else
    {
        for (int b = 0; b < blocksPerLoop / 4; ++b)  // warm up: caches and the convolution engine
            feed (b, false);
    }

    int block = 0;
    for (auto _ : state)
    {
        feed (block, silenceAfterTails);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        if (++block == blocksPerLoop)
            block = 0;
    }

    aurelo::bench::reportRealtimeFactor (state, blockSize, sampleRate);
}
} // namespace

// Everything on, 48 kHz, block sizes 16 ... 4096.
static void chainEverythingOnBlocks (benchmark::State& state)
{
    runVoice (state, 48000.0, static_cast<int> (state.range (0)), Setting::everythingOn, false);
}
BENCHMARK (chainEverythingOnBlocks)->RangeMultiplier (2)->Range (16, 4096)->Unit (benchmark::kMicrosecond);

// Everything on, 512 samples, at the common rates (Hz).
static void chainEverythingOnRates (benchmark::State& state)
{
    runVoice (state, static_cast<double> (state.range (0)), 512, Setting::everythingOn, false);
}
BENCHMARK (chainEverythingOnRates)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000)->Unit (benchmark::kMicrosecond);

// The start preset a new instance loads, 48 kHz, 512 samples.
static void chainStartPreset (benchmark::State& state)
{
    runVoice (state, 48000.0, 512, Setting::startPreset, false);
}
BENCHMARK (chainStartPreset)->Unit (benchmark::kMicrosecond);

// Everything on, fed silence once every tail has died, 48 kHz, 512 samples.
static void chainSilenceAfterTails (benchmark::State& state)
{
    runVoice (state, 48000.0, 512, Setting::everythingOn, true);
}
BENCHMARK (chainSilenceAfterTails)->Unit (benchmark::kMicrosecond);
