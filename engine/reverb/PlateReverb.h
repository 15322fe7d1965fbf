#pragma once

#include "dsp/DelayLine.h"
#include "dsp/DelayLineSlew.h"
#include "engine/reverb/ModulationLfo.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

namespace brumo
{
// Figure-of-eight plate reverberator (Dattorro's topology): a bandwidth one-pole
// and four input diffusers feed two cross-coupled tank halves; the stereo output
// is a signed sum of taps read inside the tank. Delays are given at 29800 Hz and
// scaled to the processing rate. Writes only the wet signal, in place.
//
// The settings are atomics that any thread may store; the audio thread picks them
// up at the start of its next block.
// Plain version, compared bit for bit in the tests: tests/engine/reverb/reference/PlateReverbReference.h
class PlateReverb
{
public:
    PlateReverb();

    void setDamping (float value) noexcept;
    void setDecay (float value) noexcept;
    void setInputDiffusion1 (float value) noexcept;
    void setInputDiffusion2 (float value) noexcept;
    void setDecayDiffusion1 (float value) noexcept;
    void setDecayDiffusion2 (float value) noexcept;
    void setBandwidth (float value) noexcept;
    void setModulationDepth (float value) noexcept; // in units of 5 ms
    void setModulationRate (float value) noexcept; // Hz

    float getDamping() const noexcept { return damping.load(); }
    float getDecay() const noexcept { return decay.load(); }
    float getInputDiffusion1() const noexcept { return inputDiffusion1.load(); }
    float getInputDiffusion2() const noexcept { return inputDiffusion2.load(); }
    float getDecayDiffusion1() const noexcept { return decayDiffusion1.load(); }
    float getDecayDiffusion2() const noexcept { return decayDiffusion2.load(); }
    float getBandwidth() const noexcept { return bandwidth.load(); }
    float getModulationDepth() const noexcept { return modulationDepth.load(); }
    float getModulationRate() const noexcept { return modulationRate.load(); }

    // Not on the audio thread while it processes: sizes the lines.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the reverberation; settings and lengths stay.
    void reset() noexcept;

    // One or two channels; reads the block as input and overwrites it with the
    // wet output. Does nothing before the first prepare.
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    // process() for several plates on one block each, chunk by chunk side by side:
    // the modulated delays of plates that glide alike are computed once, the others'
    // smoothers run interleaved. Each plate's output is what its process() gives.
    static constexpr size_t maxGroupSize = 4;
    static void processGroup (PlateReverb* const* plates, const juce::dsp::AudioBlock<float>* blocks, size_t count) noexcept;

    static constexpr double referenceRate = 29800.0;
    static constexpr int maxChunkSize = 32;

private:
    using PlainLine = rilk::DelayLine<float, rilk::DelayLineInterpolationTypes::None>;
    using SlewLine = rilk::DelayLineSlew<float, rilk::DelayLineInterpolationTypes::Linear>;

    // Indices into delayLengths.
    enum Length
    {
        input1,
        input3,
        input2,
        input4,
        leftModulated,
        leftTank1,
        leftTankAllpass,
        leftTank2,
        rightModulated,
        rightTank1,
        rightTankAllpass,
        rightTank2,
        numLengths
    };

    // The ten plain lines in member order, and their delays (clamped by the line).
    enum Plain
    {
        diffuser1,
        diffuser2,
        diffuser3,
        diffuser4,
        plainLeftDelay1,
        plainLeftAllpass,
        plainLeftDelay2,
        plainRightDelay1,
        plainRightAllpass,
        plainRightDelay2,
        numPlainLines
    };

    struct Chunk;

    void store (std::atomic<float>& setting, float value) noexcept;
    void applySettings() noexcept;
    std::array<PlainLine*, numPlainLines> plainLines() noexcept;
    static void processChunks (PlateReverb* const* plates, float* const* left, float* const* right, int numSamples,
                               size_t count) noexcept;
    static void modulate (PlateReverb* const* plates, Chunk* chunks, size_t count, int numSamples) noexcept;
    bool modulatesLike (const PlateReverb& other) const noexcept;
    void beginChunk (Chunk& chunk, const float* left, const float* right, int numSamples) noexcept;
    static void finishChunks (PlateReverb* const* plates, Chunk* chunks, float* const* left, float* const* right,
                              size_t count) noexcept;
    static bool canRunByStage (const Chunk& chunk) noexcept;
    static void runTanksByStage (PlateReverb* const* plates, Chunk* const* chunks, size_t count) noexcept;
    void diffuseInput (Chunk& chunk) noexcept;
    void enterHalves (Chunk& chunk) noexcept;
    void leaveHalves (Chunk& chunk) noexcept;
    void runTankBySample (Chunk& chunk) noexcept;
    void writeOutputs (float* left, float* right, int numSamples) noexcept;

    std::atomic<float> damping { 0.5f };
    std::atomic<float> decay { 0.5f };
    std::atomic<float> inputDiffusion1 { 0.75f };
    std::atomic<float> inputDiffusion2 { 0.625f };
    std::atomic<float> decayDiffusion1 { 0.7f };
    std::atomic<float> decayDiffusion2 { 0.5f };
    std::atomic<float> bandwidth { 0.96f };
    std::atomic<float> modulationDepth { 0.0f };
    std::atomic<float> modulationRate { 1.0f };

    PlainLine inputDiffuser1 { 1000 };
    PlainLine inputDiffuser2 { 2000 };
    PlainLine inputDiffuser3 { 4000 };
    PlainLine inputDiffuser4 { 2000 };
    PlainLine leftDelay1 { 20000 };
    PlainLine leftAllpass { 10000 };
    PlainLine leftDelay2 { 20000 };
    PlainLine rightDelay1 { 20000 };
    PlainLine rightAllpass { 20000 };
    PlainLine rightDelay2 { 20000 };
    SlewLine leftModulatedAllpass { 3000 };
    SlewLine rightModulatedAllpass { 5000 };

    // Delays and taps in samples at the reference rate; the working ones are these
    // scaled to the processing rate.
    static constexpr std::array<int, numLengths> referenceLengths { 142, 379, 107, 277, 672, 4453, 1800, 3720, 908, 4217, 2656, 3163 };
    static constexpr std::array<int, 14> referenceTaps { 266, 2974, 1913, 1996, 1990, 187, 1066, 353, 3627, 1228, 2673, 2111, 335, 121 };

    std::array<int, numLengths> delayLengths = referenceLengths;

    struct WorkingSettings
    {
        float inputDiffusion1 = 0.0f;
        float inputDiffusion2 = 0.0f;
        float decay = 0.0f;
        float decayDiffusion1 = 0.0f;
        float decayDiffusion2 = 0.0f;
        float bandwidth = 0.0f;
        float damping = 0.0f;
        float excursion = 0.0f; // samples
    };
    WorkingSettings working;

    std::array<int, numPlainLines> plainDelays {};

    std::array<int, referenceTaps.size()> tapOffsets = referenceTaps;

    ModulationLfo lfo;

    float bandwidthState = 0.0f;
    float leftDampingState = 0.0f;
    float rightDampingState = 0.0f;

    double sampleRate = 44100.0;
    int numChannels = 2;

    std::atomic<bool> settingsChanged { false };
    std::atomic<bool> prepared { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlateReverb)
};
} // namespace brumo
