/*
 * Runs the reference plate one sample at a time. prepare scales the 29800 Hz lengths and tap
 * offsets to the processing rate and clears all state. Each setter stores its atomic and raises
 * settingsChanged; process clears that flag and copies the settings into `working` before its
 * block. process works in chunks of at most maxChunkSize: first processTank runs for every sample
 * of the chunk (bandwidth filter, four diffusers, then the two cross-coupled halves), then the
 * output taps are read for the whole chunk. Each tap read is offset by the sample's distance from
 * the end of the chunk.
 */
#include "tests/engine/reverb/reference/PlateReverbReference.h"

#include <algorithm>
#include <cmath>

namespace brumo::test
{
namespace
{
// Delays and taps in samples at the reference rate, in the order of the members.
constexpr std::array<int, 12> referenceLengths { 142, 379, 107, 277, 672, 4453, 1800, 3720, 908, 4217, 2656, 3163 };
// Offsets 0 to 6 feed leftOutput and 7 to 13 feed rightOutput. At 44.1 kHz the first becomes
// roundToInt(266 × 1.4799) = 394.
constexpr std::array<int, 14> referenceTaps { 266, 2974, 1913, 1996, 1990, 187, 1066, 353, 3627, 1228, 2673, 2111, 335, 121 };

// Applied once to each output's signed sum of seven taps.
constexpr float outputGain = 0.6f;
// Cutoff of the one-pole filter that glides each modulated all-pass delay toward its target.
constexpr float slewCutoffHz = 126.4f;

// One pass through an all-pass built around a delay line: read first, then write.
template <typename Line>
inline float allpass (Line& line, float input, float coefficient) noexcept
{
    // The line is read before it is written, so the delayed value predates this sample's input.
    // With g = 0.5, input 1 and delayed 0, it stores 1 and returns 0.5. With g = 0 it acts as a
    // plain delay.
    const auto delayed = line.popSample (0);
    const auto stored = input - coefficient * delayed;
    line.pushSample (0, stored);
    return delayed + coefficient * stored;
}

// Reads without moving the read position. Taken `delta` samples after the sample
// of interest, a read at offset + delta sees the value stored offset samples
// before that sample.
template <typename Line>
inline float tap (Line& line, int delay) noexcept
{
    // The false argument leaves the read position in place, so a line can be tapped any number of
    // times per sample. The explicit delay persists, and process restores each tank line's delay
    // before every chunk.
    return line.popSample (0, static_cast<float> (delay), false);
}
} // namespace

// The ring has two slots more than the maximum delay, with a minimum of 4, so the sample after the
// whole delay always exists. A line built with 3000 gets 3002 slots.
PlateReverbReference::GlidingLine::GlidingLine (int maxDelay) : totalSize (std::max (maxDelay + 2, 4))
{
    smoother.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
}

// Can be called before prepare: JUCE's filter recomputes its coefficient when prepare sets the
// rate, so the cutoff survives.
void PlateReverbReference::GlidingLine::setCutoffFrequency (double cutoffHz) { smoother.setCutoffFrequency (cutoffHz); }

void PlateReverbReference::GlidingLine::prepare (double sampleRate)
{
    smoother.prepare ({ sampleRate, 512, 1 });
    // Sizes the ring to totalSize and zeroes it; reset then rewinds both positions.
    ring.assign (static_cast<size_t> (totalSize), 0.0f);
    reset();
}

void PlateReverbReference::GlidingLine::reset()
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    writePosition = 0;
    readPosition = 0;
    // The glide restarts at the current delay. On the first prepare that delay is still 0, so the
    // first reads glide up from zero toward the requested delay. After later resets the glide
    // resumes at the last target.
    smoother.reset (static_cast<double> (delay));
}

void PlateReverbReference::GlidingLine::pushSample (float sample) noexcept
{
    ring[static_cast<size_t> (writePosition)] = sample;
    // Writes go backwards through the ring. Adding totalSize before subtracting 1 keeps the index
    // non-negative, so 0 wraps to totalSize - 1.
    writePosition = (writePosition + totalSize - 1) % totalSize;
}

void PlateReverbReference::GlidingLine::split (float value) noexcept
{
    // For example, 994.3 splits into 994 and about 0.3.
    delayInteger = static_cast<int> (std::floor (value));
    delayFraction = value - static_cast<float> (delayInteger);
}

float PlateReverbReference::GlidingLine::popSample (float delayInSamples) noexcept
{
    // A negative argument keeps the previous target. Targets are clamped to totalSize - 1, so at
    // most 3001 for a 3002-slot ring.
    if (delayInSamples >= 0)
    {
        delay = std::min (delayInSamples, static_cast<float> (totalSize - 1));
        split (delay);
    }

    // The read follows the glided delay once that has moved away from the current split.
    const auto smoothed = static_cast<float> (smoother.processSample (0, static_cast<double> (delay)));
    const float current = static_cast<float> (delayInteger) + delayFraction;
    // The split is recomputed only while the glide still differs from it. Once the glide has
    // settled, the existing split stands.
    if (std::abs (static_cast<double> (current - smoothed)) >= 1.0e-12)
        split (smoothed);

    // Between the sample at the whole delay (x1, the newer) and the one before it (x2).
    int i1 = readPosition + delayInteger;
    int i2 = i1 + 1;
    if (i2 >= totalSize)
    {
        i1 %= totalSize;
        i2 %= totalSize;
    }
    const auto x1 = ring[static_cast<size_t> (i1)], x2 = ring[static_cast<size_t> (i2)];
    // Linear interpolation: a fraction of 0 gives x1, and 0.25 gives x1 + 0.25(x2 - x1).
    const auto result = x1 + delayFraction * (x2 - x1);

    // The read position steps backwards like the write position, so one pop followed by one push
    // per sample keeps the two aligned.
    readPosition = (readPosition + totalSize - 1) % totalSize;
    return result;
}

PlateReverbReference::PlateReverbReference()
{
    leftModulatedAllpass.setCutoffFrequency (slewCutoffHz);
    rightModulatedAllpass.setCutoffFrequency (slewCutoffHz);
}

// The value is stored before the flag, so a block that sees the flag also sees the new value.
// Several stores between blocks lead to a single apply.
void PlateReverbReference::store (std::atomic<float>& setting, float value) noexcept
{
    setting.store (value);
    settingsChanged.store (true);
}

// The setters only store; nothing here clamps the values, so they reach the tank as given.
void PlateReverbReference::setDamping (float value) noexcept { store (damping, value); }
void PlateReverbReference::setDecay (float value) noexcept { store (decay, value); }
void PlateReverbReference::setInputDiffusion1 (float value) noexcept { store (inputDiffusion1, value); }
void PlateReverbReference::setInputDiffusion2 (float value) noexcept { store (inputDiffusion2, value); }
void PlateReverbReference::setDecayDiffusion1 (float value) noexcept { store (decayDiffusion1, value); }
void PlateReverbReference::setDecayDiffusion2 (float value) noexcept { store (decayDiffusion2, value); }
void PlateReverbReference::setBandwidth (float value) noexcept { store (bandwidth, value); }
void PlateReverbReference::setModulationDepth (float value) noexcept { store (modulationDepth, value); }
void PlateReverbReference::setModulationRate (float value) noexcept { store (modulationRate, value); }

void PlateReverbReference::applySettings() noexcept
{
    lfo.setFrequency (modulationRate.load());

    working.bandwidth = bandwidth.load();
    working.inputDiffusion1 = inputDiffusion1.load();
    working.inputDiffusion2 = inputDiffusion2.load();
    working.decay = decay.load();
    working.decayDiffusion1 = decayDiffusion1.load();
    working.decayDiffusion2 = decayDiffusion2.load();
    working.damping = damping.load();
    // Depth is in units of 5 ms. A depth of 1 at 48 kHz gives an excursion of 240 samples.
    working.excursion = static_cast<float> (sampleRate) * (modulationDepth.load() * 5.0f / 1000.0f);
}

void PlateReverbReference::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    numChannels = static_cast<int> (spec.numChannels);

    // Runs after sampleRate is assigned, because the excursion depends on the rate.
    applySettings();
    lfo.prepare (sampleRate);

    for (auto* line : std::initializer_list<PlainLine*> { &inputDiffuser1, &inputDiffuser2, &inputDiffuser3, &inputDiffuser4,
                                                          &leftDelay1, &leftAllpass, &leftDelay2,
                                                          &rightDelay1, &rightAllpass, &rightDelay2 })
        line->prepare (sampleRate, 512, 1);

    leftModulatedAllpass.prepare (sampleRate);
    rightModulatedAllpass.prepare (sampleRate);

    // The ratio is about 1.48 at 44.1 kHz and about 0.268 at 8 kHz.
    const auto ratio = static_cast<float> (sampleRate / referenceRate);

    // For example, 4453 becomes 6590 at 44.1 kHz, and 142 becomes 38 at 8 kHz.
    for (size_t i = 0; i < referenceLengths.size(); ++i)
        delayLengths[i] = juce::roundToInt (ratio * static_cast<float> (referenceLengths[i]));

    // The diffuser delays are set once here. The tank lines' delays are set again before every
    // chunk in process.
    inputDiffuser1.setDelay (static_cast<float> (delayLengths[input1]));
    inputDiffuser2.setDelay (static_cast<float> (delayLengths[input2]));
    inputDiffuser3.setDelay (static_cast<float> (delayLengths[input3]));
    inputDiffuser4.setDelay (static_cast<float> (delayLengths[input4]));

    for (size_t i = 0; i < referenceTaps.size(); ++i)
        tapOffsets[i] = juce::roundToInt (ratio * static_cast<float> (referenceTaps[i]));

    // Clears the lines at their new lengths. Only after that does process begin to run, since it
    // returns early until prepared is set.
    reset();
    prepared.store (true);
}

void PlateReverbReference::reset() noexcept
{
    lfo.reset();

    for (auto* line : std::initializer_list<PlainLine*> { &inputDiffuser1, &inputDiffuser2, &inputDiffuser3, &inputDiffuser4,
                                                          &leftDelay1, &leftAllpass, &leftDelay2,
                                                          &rightDelay1, &rightAllpass, &rightDelay2 })
        line->reset();

    leftModulatedAllpass.reset();
    rightModulatedAllpass.reset();

    // Zeroes the one-pole states of the bandwidth and damping filters, so no signal survives the
    // reset.
    bandwidthState = 0.0f;
    leftDampingState = 0.0f;
    rightDampingState = 0.0f;
}

void PlateReverbReference::processTank (float input) noexcept
{
    const auto& s = working;
    // One LFO step per sample, shared by both tank halves.
    const auto modulation = lfo.next() * s.excursion;

    // A bandwidth of 1 passes the input unchanged; 0.96 keeps 4% of the previous state.
    bandwidthState = (1.0f - s.bandwidth) * bandwidthState + s.bandwidth * input;

    auto diffused = bandwidthState;
    // The first two diffusers use inputDiffusion1 and the last two use inputDiffusion2.
    diffused = allpass (inputDiffuser1, diffused, s.inputDiffusion1);
    diffused = allpass (inputDiffuser2, diffused, s.inputDiffusion1);
    diffused = allpass (inputDiffuser3, diffused, s.inputDiffusion2);
    diffused = allpass (inputDiffuser4, diffused, s.inputDiffusion2);

    // Both feedback values are read before either half writes. Each half therefore receives the
    // other half's previous sample, whichever half runs first.
    const auto fromRight = rightDelay2.popSample (0);
    const auto fromLeft = leftDelay2.popSample (0);
    const auto leftIn = diffused + s.decay * fromRight;
    const auto rightIn = diffused + s.decay * fromLeft;

    processTankSide (leftIn, static_cast<float> (delayLengths[leftModulated]) + modulation, leftModulatedAllpass,
                     leftDelay1, leftDampingState, leftAllpass, leftDelay2);
    processTankSide (rightIn, static_cast<float> (delayLengths[rightModulated]) + modulation, rightModulatedAllpass,
                     rightDelay1, rightDampingState, rightAllpass, rightDelay2);
}

// One half of the tank: modulated all-pass, delay, damping, decay, all-pass, delay.
void PlateReverbReference::processTankSide (float input, float modulatedDelay, GlidingLine& modulatedAllpass,
                                            PlainLine& delay1, float& dampingState, PlainLine& allpassLine,
                                            PlainLine& delay2) noexcept
{
    const auto& s = working;
    // This all-pass uses the opposite sign to the allpass helper: it stores input + g·d and
    // outputs d − g·w.
    const auto d = modulatedAllpass.popSample (modulatedDelay);
    const auto w = input + s.decayDiffusion1 * d;
    modulatedAllpass.pushSample (w);
    delay1.pushSample (0, d - s.decayDiffusion1 * w);
    // A damping of 0 passes delay1's output; a damping of 1 holds the state.
    dampingState = s.damping * dampingState + (1.0f - s.damping) * delay1.popSample (0);
    // The result goes into delay2, which the other half reads as feedback at the start of the next
    // sample.
    delay2.pushSample (0, allpass (allpassLine, s.decay * dampingState, s.decayDiffusion2));
}

float PlateReverbReference::leftOutput (int delta) noexcept
{
    // Four positive and negative taps come from the right half's lines and three negative taps
    // from the left half's. rightOutput mirrors this with offsets 7 to 13.
    const auto t0 = tap (rightDelay1, tapOffsets[0] + delta);
    const auto t1 = tap (rightDelay1, tapOffsets[1] + delta);
    const auto t2 = tap (rightAllpass, tapOffsets[2] + delta);
    const auto t3 = tap (rightDelay2, tapOffsets[3] + delta);
    const auto t4 = tap (leftDelay1, tapOffsets[4] + delta);
    const auto t5 = tap (leftAllpass, tapOffsets[5] + delta);
    const auto t6 = tap (leftDelay2, tapOffsets[6] + delta);
    return outputGain * (t0 + t1 - t2 + t3 - t4 - t5 - t6);
}

float PlateReverbReference::rightOutput (int delta) noexcept
{
    const auto t0 = tap (leftDelay1, tapOffsets[7] + delta);
    const auto t1 = tap (leftDelay1, tapOffsets[8] + delta);
    const auto t2 = tap (leftAllpass, tapOffsets[9] + delta);
    const auto t3 = tap (leftDelay2, tapOffsets[10] + delta);
    const auto t4 = tap (rightDelay1, tapOffsets[11] + delta);
    const auto t5 = tap (rightAllpass, tapOffsets[12] + delta);
    const auto t6 = tap (rightDelay2, tapOffsets[13] + delta);
    return outputGain * (t0 + t1 - t2 + t3 - t4 - t5 - t6);
}

void PlateReverbReference::process (juce::dsp::AudioBlock<float> block) noexcept
{
    if (! prepared.load())
        return;

    // exchange clears the flag and applies the settings at most once per block. Values stored
    // during a block wait for the next one.
    if (settingsChanged.exchange (false))
        applySettings();

    // At most two channels are handled, and never more than were prepared.
    const auto channels = std::min (static_cast<int> (block.getNumChannels()), std::min (numChannels, 2));
    if (channels <= 0)
        return;

    auto* left = block.getChannelPointer (0);
    auto* right = channels == 2 ? block.getChannelPointer (1) : nullptr;
    const auto numSamples = static_cast<int> (block.getNumSamples());

    // A 100-sample block runs as chunks of 32, 32, 32 and 4.
    for (int start = 0; start < numSamples; start += maxChunkSize)
    {
        const auto chunk = std::min (maxChunkSize, numSamples - start);

        // The previous chunk's tap reads moved these lines' delays.
        rightDelay2.setDelay (static_cast<float> (delayLengths[rightTank2]));
        leftDelay2.setDelay (static_cast<float> (delayLengths[leftTank2]));
        leftDelay1.setDelay (static_cast<float> (delayLengths[leftTank1]));
        leftAllpass.setDelay (static_cast<float> (delayLengths[leftTankAllpass]));
        rightDelay1.setDelay (static_cast<float> (delayLengths[rightTank1]));
        rightAllpass.setDelay (static_cast<float> (delayLengths[rightTankAllpass]));

        for (int k = 0; k < chunk; ++k)
        {
            const auto i = start + k;
            // A stereo input is averaged to mono; a one-channel block feeds its only channel.
            processTank (right != nullptr ? (left[i] + right[i]) / 2.0f : left[i]);
        }

        // The taps run after the whole chunk so that they never disturb the tank's
        // delays while it runs.
        for (int k = 0; k < chunk; ++k)
        {
            const auto i = start + k;
            // In a 32-sample chunk, delta runs from 32 at k = 0 down to 1 at k = 31. Earlier
            // samples therefore read further back, to where the tank stood when they were
            // produced.
            left[i] = leftOutput (chunk - k);

            // A mono block writes only channel 0; rightOutput is never read for it.
            if (right != nullptr)
                right[i] = rightOutput (chunk - k);
        }
    }
}
} // namespace brumo::test
