/*
 * Works out a modulated-delay chorus block by block. process() cuts the context into pieces no
 * longer than the prepared size. For each piece, processPiece either takes a short path when
 * everything is +0 or takes the full path. The full path fills the oscillator's sines, splits
 * every delay into a whole part and a fraction with their range, then reads and feeds back each
 * channel's ring in runs. The setters store values and retarget the ramps. prepare() sizes the
 * rings and the per-block scratch and must come before process(). lastOutput carries the feedback,
 * and zeroPushes tracks the +0 content that restsAtZero relies on.
 */
#include "engine/fx/Chorus.h"

#include "dsp/FloatBits.h"
#include "dsp/PreparedSizePieces.h"
#include "dsp/SseSelect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <limits>

namespace brumo
{
namespace
{
using rilk::isPositiveZero;
} // namespace

// With the linear rule, the output is dry × (1 - mix) + wet × mix.
Chorus::Chorus()
{
    dryWet.setMixingRule (juce::dsp::DryWetMixingRule::linear);
}

// Each setter except setCentreDelay retargets its ramp through update(), so a change glides in
// over the 50 ms that reset() sets rather than jumping.
void Chorus::setRate (float newRateHz)
{
    rate = newRateHz;
    update();
}

void Chorus::setDepth (float newDepth)
{
    depth = newDepth;
    update();
}

// Not ramped: splitDelays reads centreDelay directly each block. The clamp to [1, 100] ms keeps
// the delay within the ring that prepare() sized for the 100 ms maximum.
void Chorus::setCentreDelay (float newDelayMs)
{
    centreDelay = juce::jlimit (1.0f, maxCentreDelayMs, newDelayMs);
}

void Chorus::setFeedback (float newFeedback)
{
    feedback = newFeedback;
    update();
}

void Chorus::setMix (float newMix)
{
    mix = newMix;
    update();
}

void Chorus::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;

    // The longest delay is the modulation's reach (20 × depth 1 × 0.5 = 10 ms) plus the 100 ms
    // centre. At 44100 Hz, 110 ms is 4851 samples, so each ring holds 4852.
    const auto maxPossibleDelay = std::ceil ((maximumDelayModulation * maxDepth * oscVolumeMultiplier + maxCentreDelayMs)
                                             * sampleRate / 1000.0);
    lines.resize (spec.numChannels);
    zeroPushes.resize (spec.numChannels);
    setLineSize (static_cast<int> (maxPossibleDelay));

    dryWet.prepare (spec);
    feedbackVolume.resize (spec.numChannels);
    lastOutput.resize (spec.numChannels);

    // The phase step is 2 pi × rate / oscillatorRate, which ties the oscillator to the sample
    // rate.
    oscillatorRate = static_cast<float> (spec.sampleRate);
    const auto blockSize = static_cast<size_t> (spec.maximumBlockSize);
    // Scratch for one piece. process() uses delayTimes.size() as the longest piece, so
    // processPiece never gets more samples than these hold.
    delayTimes.resize (blockSize);
    wholes.resize (blockSize);
    fractions.resize (blockSize);
    reads.resize (blockSize);
    feedbackGains.resize (blockSize);
    pushes.resize (blockSize);

    // update() comes first so that reset() snaps every ramp to its new target; the first block
    // then starts without gliding from the old values.
    update();
    reset();
}

void Chorus::setLineSize (int maximumDelay)
{
    // The framework's ring: the maximum delay plus one, at least four samples.
    for (auto& line : lines)
    {
        line.setSize (std::max (4, maximumDelay + 1));
        line.allocate();
    }
}

void Chorus::reset()
{
    std::fill (lastOutput.begin(), lastOutput.end(), 0.0f);

    for (size_t channel = 0; channel < lines.size(); ++channel)
    {
        lines[channel].clear();
        // A freshly cleared ring counts as full of +0, so restsAtZero can take the short path at
        // once on silent input.
        zeroPushes[channel] = lines[channel].getSize();
    }

    oscillatorPhase = 0.0f;
    if (oscillatorRate > 0)
        oscillatorFrequency.reset (oscillatorRate, 0.05);
    dryWet.reset();

    oscVolume.reset (sampleRate, 0.05);

    for (auto& volume : feedbackVolume)
        volume.reset (sampleRate, 0.05);
}

void Chorus::update()
{
    oscillatorFrequency.setTargetValue (rate);
    oscVolume.setTargetValue (depth * oscVolumeMultiplier);
    dryWet.setWetMixProportion (mix);

    for (auto& volume : feedbackVolume)
        volume.setTargetValue (feedback);
}

void Chorus::fillOscillator (int numSamples, bool withSines) noexcept
{
    auto* times = delayTimes.data();
    constexpr auto twoPi = juce::MathConstants<float>::twoPi;
    constexpr auto pi = juce::MathConstants<float>::pi;

    // The oscillator's phase walk, then its sines, added to a cleared buffer as the
    // framework's oscillator adds them.
    const auto baseIncrement = twoPi / oscillatorRate;
    // advance returns the phase before the step and brings the next phase back below 2 pi by
    // subtraction. Both branches take the same float steps, sample by sample, so the phase stays
    // bit for bit the same.
    auto phase = oscillatorPhase;
    const auto advance = [&phase] (float increment) {
        const auto last = phase;
        auto next = last + increment;
        while (next >= twoPi)
            next -= twoPi;
        phase = next;
        return last;
    };

    if (! withSines)
    {
        // The phase walk alone, and the depth ramp's steps.
        if (oscillatorFrequency.isSmoothing())
        {
            for (int i = 0; i < numSamples; ++i)
                advance (baseIncrement * oscillatorFrequency.getNextValue());
        }
        else
        {
            // A settled frequency ramp returns its target from getNextValue, so one call gives the
            // step for the whole piece.
            const auto increment = baseIncrement * oscillatorFrequency.getNextValue();
            for (int i = 0; i < numSamples; ++i)
                advance (increment);
        }
        oscillatorPhase = phase;

        for (int i = 0; i < numSamples && oscVolume.isSmoothing(); ++i)
            oscVolume.getNextValue();
        return;
    }

    if (oscillatorFrequency.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
            times[i] = advance (baseIncrement * oscillatorFrequency.getNextValue()) - pi;
    }
    else
    {
        const auto increment = baseIncrement * oscillatorFrequency.getNextValue();
        for (int i = 0; i < numSamples; ++i)
            times[i] = advance (increment) - pi;
    }
    oscillatorPhase = phase;

    for (int i = 0; i < numSamples; ++i)
        times[i] = 0.0f + std::sin (times[i]);

    // With the depth settled at 0.25, oscVolume is 0.125, so times[i] stays within [-0.125,
    // 0.125].
    if (oscVolume.isSmoothing())
        for (int i = 0; i < numSamples; ++i)
            times[i] *= oscVolume.getNextValue();
    else
        juce::FloatVectorOperations::multiply (times, oscVolume.getTargetValue(), numSamples);

}

void Chorus::splitDelays (int numSamples, int& smallestWhole, int& largestWhole) noexcept
{
    // The modulated delay in samples, as the framework works it out (in double from the
    // millisecond value), then what the line's setDelay makes of it: clamped, its whole
    // part and fraction. Four at a time; every operation is the scalar one lane by lane.
    const auto* times = delayTimes.data();
    // The largest allowed delay is one less than the ring size: 4851 for the 4852-sample ring
    // above.
    const auto upper = static_cast<float> (lines[0].getSize() - 1);
    int i = 0;

    const auto one = _mm_set1_ps (1.0f), modulation = _mm_set1_ps (maximumDelayModulation),
               centre = _mm_set1_ps (centreDelay), zero = _mm_setzero_ps(), top = _mm_set1_ps (upper);
    const auto rate = _mm_set1_pd (sampleRate), thousand = _mm_set1_pd (1000.0);
    auto smallest = _mm_set1_epi32 (std::numeric_limits<int>::max()), largest = _mm_setzero_si128();
    using rilk::select;

    for (; i + 4 <= numSamples; i += 4)
    {
        // A worked lane: a sine output of 0.1 with a 7 ms centre gives 20 × 0.1 + 7 = 9 ms, held
        // at 1 ms or more. That is 9 × 44100 / 1000 = 396.9 samples: whole part 396, fraction
        // about 0.9.
        const auto modulated = _mm_add_ps (_mm_mul_ps (modulation, _mm_loadu_ps (times + i)), centre);
        const auto lfo = select (_mm_cmplt_ps (one, modulated), modulated, one);
        // The product and division run in double, two lanes per register, and are then rounded
        // back to float, matching the scalar tail's double arithmetic.
        const auto low = _mm_div_pd (_mm_mul_pd (_mm_cvtps_pd (lfo), rate), thousand);
        const auto high = _mm_div_pd (_mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (lfo, lfo)), rate), thousand);
        const auto delay = _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high));

        // Clamps to [0, upper]. The order of the two selects mirrors the scalar ternary in the
        // tail, and truncation then gives the whole part.
        auto clamped = select (_mm_cmplt_ps (top, delay), top, delay);
        clamped = select (_mm_cmplt_ps (delay, zero), zero, clamped);
        const auto whole = _mm_cvttps_epi32 (clamped);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (wholes.data() + i), whole);
        _mm_storeu_ps (fractions.data() + i, _mm_sub_ps (clamped, _mm_cvtepi32_ps (whole)));

        // Keeps a per-lane minimum and maximum of the whole parts. processPiece passes this range
        // to longestRunAhead.
        const auto below = _mm_cmplt_epi32 (whole, smallest);
        smallest = select (below, whole, smallest);
        const auto above = _mm_cmpgt_epi32 (whole, largest);
        largest = select (above, whole, largest);
    }

    // With fewer than four samples, the lanes still hold int max and 0, so the tail alone sets the
    // range.
    alignas (16) int lanes[2][4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (lanes[0]), smallest);
    _mm_store_si128 (reinterpret_cast<__m128i*> (lanes[1]), largest);
    smallestWhole = std::min ({ lanes[0][0], lanes[0][1], lanes[0][2], lanes[0][3] });
    largestWhole = std::max ({ lanes[1][0], lanes[1][1], lanes[1][2], lanes[1][3] });

    for (; i < numSamples; ++i)
    {
        const auto lfo = std::max (1.0f, maximumDelayModulation * times[i] + centreDelay);
        const auto delay = static_cast<float> (lfo * sampleRate / 1000.0);

        // Truncation is the floor here: the clamped delay is never negative.
        const auto clamped = delay < 0.0f ? 0.0f : (upper < delay ? upper : delay);
        const auto whole = static_cast<int> (clamped);
        wholes[static_cast<size_t> (i)] = whole;
        fractions[static_cast<size_t> (i)] = clamped - static_cast<float> (whole);
        smallestWhole = std::min (smallestWhole, whole);
        largestWhole = std::max (largestWhole, whole);
    }
}

float Chorus::readLine (int channel, int position, float fraction) const noexcept
{
    // The ring sample at position sits at position + 1, the one a step older before it.
    const auto* at = lines[static_cast<size_t> (channel)].at (position);
    // value2 is the older sample, so a fraction of 0 gives value1 and a fraction of 1 gives the
    // older one. For example, 0.5 between 0.2 and 0.6 gives 0.4.
    const auto value1 = at[1];
    const auto value2 = at[0];
    return value1 + fraction * (value2 - value1);
}

void Chorus::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    // A bypassed context leaves the block as it is, and neither the oscillator nor any ramp
    // advances.
    if (context.isBypassed)
        return;

    // Blocks longer than prepared run in prepared-size pieces, which gives what one
    // pass would (every ramp and the phase step sample by sample).
    const auto& whole = context.getOutputBlock();
    rilk::forEachPreparedSizePiece (static_cast<int> (whole.getNumSamples()), static_cast<int> (delayTimes.size()), [&] (int start, int length) {
        processPiece (whole.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (length)));
    });
}

void Chorus::processPiece (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = static_cast<int> (block.getNumSamples());

    // Short path: only the oscillator phase and the depth ramp advance. The +0 block still goes
    // through the mixer as both dry and wet, so the mixer's own mix ramp moves on as it would in
    // the full path.
    if (restsAtZero (block))
    {
        fillOscillator (numSamples, false);
        dryWet.pushDrySamples (block);
        dryWet.mixWetSamples (block);
        return;
    }

    fillOscillator (numSamples, true);
    int smallest, largest;
    splitDelays (numSamples, smallest, largest);

    // The dry copy is taken before each channel is overwritten with its reads.
    dryWet.pushDrySamples (block);

    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = block.getChannelPointer (channel);
        auto& volume = feedbackVolume[channel];
        auto& last = lastOutput[channel];
        auto& ring = lines[channel];
        const auto totalSize = ring.getSize();

        for (int start = 0; start < numSamples;)
        {
            // A run reads before it writes where every read lies behind the run's
            // pushes and ahead of what they overwrite.
            auto length = std::min (numSamples - start, ring.longestRunAhead (smallest, largest));

            // When no run fits, one sample is done in the order push then read. The -1 offset
            // places the read relative to the sample just pushed.
            if (length < 1)
            {
                // Push, then pop at this sample's delay.
                const auto output = samples[start] - last;
                ring.push (output);
                const auto index = static_cast<size_t> (start);
                const auto result = readLine (static_cast<int> (channel), ring.positionBack (-1, wholes[index]), fractions[index]);
                samples[start] = result;
                // This sample's feedback gain scales the output that is subtracted from the next
                // input.
                last = result * volume.getNextValue();
                // A +0 push adds to the count, capped at the ring size. Any other value, even -0
                // or a denormal, starts the count again from zero.
                zeroPushes[channel] = isPositiveZero (output) ? std::min (zeroPushes[channel] + 1, totalSize) : 0;
                ++start;
                continue;
            }

            auto* read = reads.data();
            const auto* whole = wholes.data() + start;
            const auto* fraction = fractions.data() + start;
            for (int i = 0; i < length; ++i)
                read[i] = readLine (static_cast<int> (channel), ring.positionBack (i, whole[i]), fraction[i]);

            auto* gains = feedbackGains.data();
            if (volume.isSmoothing())
                for (int i = 0; i < length; ++i)
                    gains[i] = volume.getNextValue();
            else
                std::fill_n (gains, length, volume.getTargetValue());

            // What goes in is the input less the last output's feedback.
            auto* in = samples + start;
            auto* pushed = pushes.data();
            // Each push subtracts the previous sample's read times that sample's gain, the same
            // feedback as the single-sample path. The first push uses last, carried over from the
            // previous run, piece or block.
            pushed[0] = in[0] - last;
            for (int i = 1; i < length; ++i)
                pushed[i] = in[i] - read[i - 1] * gains[i - 1];
            last = read[length - 1] * gains[length - 1];
            std::copy (read, read + length, in);

            // Counts trailing +0 pushes. If the last non-+0 push is at i = 5 in a run of 8, two
            // remain. A run of only +0 adds its whole length to the earlier count.
            int lastSound = -1;
            for (int i = 0; i < length; ++i)
                if (! isPositiveZero (pushed[i]))
                    lastSound = i;
            zeroPushes[channel] = lastSound < 0 ? std::min (zeroPushes[channel] + length, totalSize)
                                                : std::min (length - 1 - lastSound, totalSize);

            // The write comes after all the run's reads, so none of them sees this run's pushes.
            ring.write (pushed, length);
            start += length;
        }
    }

    dryWet.mixWetSamples (block);
}

bool Chorus::restsAtZero (const juce::dsp::AudioBlock<float>& block) const noexcept
{
    // Zeros pushed into a ring of zeros read +0 at any delay (a finite fraction times
    // +0), and a feedback gain that is finite and not negative keeps the fed-back
    // sample at +0; so every echo is +0. Bit tests: a denormal or -0 is sound.
    const auto numSamples = block.getNumSamples();
    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
    {
        const auto& volume = feedbackVolume[channel];
        const auto gain = volume.getTargetValue();
        // The short path does not step the feedback ramp, so a ramp still moving rules it out. A
        // count below the ring size means a non-+0 value may still be read from the ring.
        if (volume.isSmoothing() || ! std::isfinite (gain) || std::signbit (gain) || zeroPushes[channel] < lines[channel].getSize()
            || ! isPositiveZero (lastOutput[channel]))
            return false;

        const auto* samples = block.getChannelPointer (channel);
        for (size_t i = 0; i < numSamples; ++i)
            if (! isPositiveZero (samples[i]))
                return false;
    }
    return true;
}
} // namespace brumo
