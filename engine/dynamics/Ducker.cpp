/*
 * Lowers a wet block while a key signal is loud. Every evaluationInterval samples, the next
 * stretch of key goes into the RMS window and is compared with the threshold, which moves a
 * four-state machine. Between those decisions a linear ramp moves by attackStep or releaseStep on
 * each sample, and each wet sample is scaled by 1 - ramp * depth. evaluationCounter carries over
 * between calls, so decisions stay 32 samples apart across block boundaries. setParameters should
 * follow prepare, because the steps are derived from the sample rate.
 */
#include "engine/dynamics/Ducker.h"

#include <algorithm>
#include <cmath>

namespace brumo
{
void Ducker::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    rmsWindow.prepare (spec);
    rmsWindow.window.clear();
    evaluationCounter = 0;
}

float Ducker::stepFor (float milliseconds) const noexcept
{
    // Example: 10 ms at 48000 Hz gives 480 samples, so the step is 1/480.
    const auto rampSamples = static_cast<float> (static_cast<double> (milliseconds / 1000.0f) * sampleRate);
    // A ramp shorter than one sample (or no rate yet) completes at once.
    return rampSamples > 1.0f ? 1.0f / rampSamples : 1.0f;
}

void Ducker::setParameters (float attackMilliseconds, float releaseMilliseconds, float newThreshold, float newDuckedGain)
{
    attackMs = attackMilliseconds;
    releaseMs = releaseMilliseconds;
    threshold = newThreshold;
    duckedGain = newDuckedGain;
    // Until prepare has set a rate, both steps come out as 1, so ramps jump at once.
    attackStep = stepFor (attackMs);
    releaseStep = stepFor (releaseMs);
}

void Ducker::reset() noexcept
{
    rmsWindow.window.clear();
    evaluationCounter = 0;
}

void Ducker::process (juce::dsp::AudioBlock<float> wet, const juce::dsp::AudioBlock<const float>& key) noexcept
{
    const size_t numSamples = std::min (wet.getNumSamples(), key.getNumSamples());
    const size_t numChannels = wet.getNumChannels();
    // Example: a duckedGain of 0.25 gives a depth of 0.75, so a fully ducked wet signal keeps a
    // quarter of its level.
    const float depth = juce::jlimit (0.0f, 1.0f, 1.0f - duckedGain);
    float gains[evaluationInterval];

    // Runs from one decision to the next: the ramp sample by sample, then the gains
    // channel by channel.
    for (size_t i = 0; i < numSamples;)
    {
        if (evaluationCounter == 0)
        {
            // Looks ahead into the block, so the ramp starts before the key gets loud.
            const size_t length = std::min (static_cast<size_t> (evaluationInterval), numSamples - i);
            // Near the block's end, fewer than 32 key samples may be pushed.
            if (rmsWindow.pushAndExceeds (key.getSubBlock (i, length), threshold))
            {
                if (state == DuckerState::releasing || state == DuckerState::idle)
                    state = DuckerState::attacking;
            }
            else if (state == DuckerState::attacking || state == DuckerState::ducked)
            {
                state = DuckerState::releasing;
            }
        }

        // The run stops at the next decision or at the block's end. Example: a counter of 20 with
        // 100 samples left gives a run of 12.
        const auto run = static_cast<int> (std::min (static_cast<size_t> (evaluationInterval - evaluationCounter), numSamples - i));

        if ((state == DuckerState::idle && ramp == 0.0f && ! std::signbit (ramp)) || (state == DuckerState::ducked && ramp == 1.0f))
        {
            // At rest the ramp stays where it is (both ends are fixed points of a step).
            std::fill (gains, gains + run, 1.0f - std::min (ramp, 1.0f) * depth);
        }
        else
        {
            for (int k = 0; k < run; ++k)
            {
                if (state == DuckerState::attacking)
                    ramp += attackStep;
                else if (state == DuckerState::releasing)
                    ramp -= releaseStep;

                // Clamping at either end also settles the state, so the rest branch above takes
                // over.
                if (ramp >= 1.0f)
                {
                    ramp = 1.0f;
                    state = DuckerState::ducked;
                }
                else if (ramp <= 0.0f)
                {
                    ramp = 0.0f;
                    state = DuckerState::idle;
                }

                gains[k] = 1.0f - std::min (ramp, 1.0f) * depth;
            }
        }

        for (size_t c = 0; c < numChannels; ++c)
        {
            float* samples = wet.getChannelPointer (c) + i;
            for (int k = 0; k < run; ++k)
                samples[k] *= gains[k];
        }

        i += static_cast<size_t> (run);
        evaluationCounter += run;
        // Wrapping here makes the next pass, in this call or the next one, begin with a decision.
        if (evaluationCounter == evaluationInterval)
            evaluationCounter = 0;
    }
}
} // namespace brumo
