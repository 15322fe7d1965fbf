#include "engine/TailLength.h"

#include "engine/delay/DelayEffect.h"
#include "engine/reverb/ReverbSlotSettings.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace brumo
{
namespace
{
// Ringing of the stages before the delay (chorus and doubler lines, compressor
// and filter settling) and after the reverbs (the low-passes, the 100 Hz high-pass).
constexpr double stagesBeforeSeconds = 0.25;
constexpr double stagesAfterSeconds = 0.1;

// The embedded response of the Short reverb lasts 0.75 s at every rate, and a new
// response is crossfaded in over 50 ms.
constexpr double shortReverbSeconds = 0.75 + 0.05;

// The plate's input all-passes and band filters ring briefly around its tank.
constexpr double plateFiltersSeconds = 0.25;

// The tank's figure-of-eight loop at the plate's reference rate: both halves'
// modulated all-pass, first delay, all-pass and second delay. A signal passes the
// decay gain four times per round (twice per half); the all-passes and the
// damping one-poles never amplify.
constexpr double plateReferenceRate = 29800.0;
constexpr double plateLoopSamples = (672 + 4453 + 1800 + 3720) + (908 + 4217 + 2656 + 3163);
// Rounding of the scaled lengths and the interpolated reads can shorten a round by
// a few samples at the processing rate; lines clamped at very high rates shorten it
// further but then the loop decays faster per second, never slower.
constexpr double plateRoundingSeconds = 12.0 / 22050.0;
} // namespace

double TailLength::plateDecayDbPerSecond (float decay, float modulationDepth) noexcept
{
    const auto gain = static_cast<double> (std::clamp (decay, 0.0f, 1.0f));
    if (gain >= 1.0)
        return 0.0;
    if (gain <= 0.0)
        return HUGE_VAL;

    // Each modulated all-pass is shortened by up to its excursion (units of 5 ms).
    const auto excursionSeconds = 0.005 * std::abs (static_cast<double> (modulationDepth));
    const auto roundSeconds = plateLoopSamples / plateReferenceRate - 2.0 * excursionSeconds - plateRoundingSeconds;
    return -80.0 * std::log10 (gain) / std::max (roundSeconds, 1.0e-3);
}

double TailLength::echoFiltersPeakGain (const TailSettings& settings) noexcept
{
    const auto rate = settings.sampleRate;
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return 1.0;

    // Both are second-order Butterworth state-variable filters (the cutoffs limited
    // as the delay effect limits them), so with the bilinear transform's warped
    // cutoffs w_h and w_l their gains are x^2 / sqrt (1 + x^4) at x = W / w_h and
    // 1 / sqrt (1 + (W / w_l)^4): the product peaks at 1 / (1 + (w_h / w_l)^2).
    const auto warped = [rate] (float hz) {
        const auto limited = std::clamp (static_cast<double> (hz), 1.0, 0.49 * rate);
        return std::tan (juce::MathConstants<double>::pi * limited / rate);
    };
    const auto ratio = warped (settings.highPassHz) / warped (settings.lowPassHz);
    return std::isfinite (ratio) ? 1.0 / (1.0 + ratio * ratio) : 1.0;
}

double TailLength::delaySeconds (const TailSettings& settings) noexcept
{
    if (! settings.delayOn)
        return 0.0;

    const auto echo = std::isfinite (settings.delaySeconds)
                          ? std::clamp (settings.delaySeconds, 0.0, DelayEffect::maximumDelaySeconds)
                          : DelayEffect::maximumDelaySeconds;
    // A ping-pong round passes the feedback once every two echoes.
    const auto round = settings.pingPong ? 2.0 * echo : echo;

    const auto feedback = static_cast<double> (std::abs (settings.feedback));
    if (! (feedback > 0.0))
        return round;
    if (! (feedback < 1.0))
        return longest;

    // Every round passes the filters once, and they never amplify.
    const auto lossPerRound = -20.0 * std::log10 (feedback * echoFiltersPeakGain (settings));
    const auto rounds = std::ceil (decayRangeDb / lossPerRound);
    return (rounds + 1.0) * round;
}

double TailLength::reverbSeconds (const TailSettings& settings) noexcept
{
    if (! settings.reverbOn)
        return 0.0;

    double longestReverb = settings.reverbsFed[0] ? shortReverbSeconds : 0.0;

    const ReverbSlotSettings slots[] = { ReverbSlotSettings::small(), ReverbSlotSettings::big(),
                                         ReverbSlotSettings::lush() };
    for (size_t k = 0; k < 3; ++k)
    {
        if (! settings.reverbsFed[k + 1])
            continue;

        const auto rate = plateDecayDbPerSecond (slots[k].decay, slots[k].modulationDepth);
        const auto ring = rate > 0.0 ? decayRangeDb / rate + plateFiltersSeconds : longest;
        longestReverb = std::max (longestReverb, ring);
    }

    return longestReverb;
}

double TailLength::seconds (const TailSettings& settings) noexcept
{
    const auto delay = delaySeconds (settings);
    const auto reverb = reverbSeconds (settings);

    // The reverbs ring on the last echo, so their tails add.
    const auto ringing = delay + reverb > 0.0 ? stagesBeforeSeconds + delay + reverb + stagesAfterSeconds : 0.0;
    return std::clamp (ringing, shortest, longest);
}
} // namespace brumo
