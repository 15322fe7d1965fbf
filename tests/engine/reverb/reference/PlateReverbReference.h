#pragma once

#include "dsp/DelayLine.h"
#include "engine/reverb/ModulationLfo.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

namespace brumo::test
{
// The plate reverb as it ran before its chunked fast path, kept as the reference
// that the fast path must match bit for bit: every line pushed and popped one
// sample at a time. The plain lines pop through their virtual interface; the two
// modulated all-passes glide and read with code of their own (GlidingLine), since
// the slewed line's glide step and linear read are the fast path's too.
//
// Figure-of-eight plate reverberator (Dattorro's topology): a bandwidth one-pole
// and four input diffusers feed two cross-coupled tank halves; the stereo output
// is a signed sum of taps read inside the tank. Delays are given at 29800 Hz and
// scaled to the processing rate. Writes only the wet signal, in place.
//
// The settings are atomics that any thread may store; the audio thread picks them
// up at the start of its next block.
class PlateReverbReference
{
public:
    PlateReverbReference();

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

    static constexpr double referenceRate = 29800.0;
    static constexpr int maxChunkSize = 32;

private:
    using PlainLine = rilk::DelayLine<float, rilk::DelayLineInterpolationTypes::None>;

    // The slewed linear line as it was first written, for one channel: the requested
    // delay glides through the framework's one-pole low-pass, one step per pop, and
    // the read interpolates linearly between the two samples around the glided delay.
    class GlidingLine
    {
    public:
        explicit GlidingLine (int maxDelay);

        void setCutoffFrequency (double cutoffHz);
        void prepare (double sampleRate);

        // Clears the ring; the glide restarts at the current delay.
        void reset();

        void pushSample (float sample) noexcept;

        // A non-negative delay becomes the target; the read position moves on.
        float popSample (float delayInSamples) noexcept;

    private:
        void split (float value) noexcept;

        std::vector<float> ring;
        int totalSize;
        int writePosition = 0, readPosition = 0;
        float delay = 0.0f, delayFraction = 0.0f;
        int delayInteger = 0;
        juce::dsp::FirstOrderTPTFilter<double> smoother;
    };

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

    void store (std::atomic<float>& setting, float value) noexcept;
    void applySettings() noexcept;
    void processTank (float input) noexcept;
    void processTankSide (float input, float modulatedDelay, GlidingLine& modulatedAllpass, PlainLine& delay1,
                          float& dampingState, PlainLine& allpassLine, PlainLine& delay2) noexcept;
    float leftOutput (int delta) noexcept;
    float rightOutput (int delta) noexcept;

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
    GlidingLine leftModulatedAllpass { 3000 };
    GlidingLine rightModulatedAllpass { 5000 };

    std::array<int, numLengths> delayLengths { 142, 379, 107, 277, 672, 4453, 1800, 3720, 908, 4217, 2656, 3163 };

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

    std::array<int, 14> tapOffsets { 266, 2974, 1913, 1996, 1990, 187, 1066, 353, 3627, 1228, 2673, 2111, 335, 121 };

    ModulationLfo lfo;

    float bandwidthState = 0.0f;
    float leftDampingState = 0.0f;
    float rightDampingState = 0.0f;

    double sampleRate = 44100.0;
    int numChannels = 2;

    std::atomic<bool> settingsChanged { false };
    std::atomic<bool> prepared { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlateReverbReference)
};
} // namespace brumo::test
