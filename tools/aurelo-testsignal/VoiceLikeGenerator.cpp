/*
 * Synthesises a voice-like test signal one sample at a time. A rising ramp with vibrato and a
 * little noise drives three two-pole resonators tuned to a vowel's formants and is shaped by a
 * syllable envelope; band-limited noise adds an "s". The running sample index picks a half-second
 * segment, and consecutive segments step through the four vowel and note tables, so the pattern
 * repeats every two seconds. Resonator coefficients change only at segment starts, while their
 * filter memory carries across segments.
 */
#include "tools/aurelo-testsignal/VoiceLikeGenerator.h"

#include <cmath>

namespace aurelo
{
namespace
{
struct Vowel
{
    double f1, f2, f3;
};

const std::array<Vowel, 4> vowels { { { 730, 1090, 2440 }, { 270, 2290, 3010 }, { 570, 840, 2410 }, { 530, 1840, 2480 } } };
const std::array<double, 4> notes { 220.0, 247.0, 196.0, 262.0 };
} // namespace

// The pole radius follows the bandwidth. For example, 90 Hz at 48000 Hz gives r = exp(−π·90/48000)
// ≈ 0.9941, so a2 ≈ −0.9883 and gain = 1 − r ≈ 0.0059. The cosine term places the peak at the
// given frequency.
void VoiceLikeGenerator::Resonator::set (double frequency, double bandwidth, double rate)
{
    const double r = std::exp (-juce::MathConstants<double>::pi * bandwidth / rate);
    a1 = 2.0 * r * std::cos (juce::MathConstants<double>::twoPi * frequency / rate);
    a2 = -r * r;
    gain = 1.0 - r;
}

double VoiceLikeGenerator::Resonator::process (double x)
{
    // y1 and y2 hold the last two outputs; they are kept when set retunes the filter.
    const double y = gain * x + a1 * y1 + a2 * y2;
    y2 = y1;
    y1 = y;
    return y;
}

// The segment length is half a second, 24000 samples at 48000 Hz.
VoiceLikeGenerator::VoiceLikeGenerator (double rate)
    : sampleRate (rate), segment (static_cast<int> (rate * 0.5))
{
    sibilance.set (6500.0, 3000.0, sampleRate);
}

float VoiceLikeGenerator::next()
{
    const int i = index++;
    // Example at 48000 Hz: sample 30000 lies in segment 1, so it uses the second vowel and 247 Hz.
    const int seg = (i / segment) % 4;
    const double t = static_cast<double> (i) / sampleRate;
    const double within = static_cast<double> (i % segment) / segment;

    // Retunes all three formants on the first sample of each segment; the bandwidths widen from 90
    // to 160 Hz for the higher formants.
    if (i % segment == 0)
    {
        formants[0].set (vowels[static_cast<size_t> (seg)].f1, 90.0, sampleRate);
        formants[1].set (vowels[static_cast<size_t> (seg)].f2, 120.0, sampleRate);
        formants[2].set (vowels[static_cast<size_t> (seg)].f3, 160.0, sampleRate);
    }

    // Glottal-like pulse train with vibrato.
    const double f0 = notes[static_cast<size_t> (seg)] * (1.0 + 0.012 * std::sin (juce::MathConstants<double>::twoPi * 5.5 * t));
    // Phase wraps into [0, 1), so pulse is a ramp from −1 to 1 that repeats once per period of f0.
    phase += f0 / sampleRate;
    phase -= std::floor (phase);
    const double pulse = 2.0 * phase - 1.0;
    const double breath = 0.05 * (random.nextDouble() * 2.0 - 1.0);

    // Sung syllable envelope: attack, sustain, release inside each half second.
    const double envelope = std::sin (juce::MathConstants<double>::pi * juce::jlimit (0.0, 1.0, within * 1.15));
    // Because within is scaled by 1.15, the envelope reaches zero at about 87% of each segment and
    // stays silent until the next one; halfway through a segment it is sin(0.575π) ≈ 0.97.
    const double voiced = envelope * (formants[0].process (pulse + breath) * 1.0
                                      + formants[1].process (pulse + breath) * 0.6
                                      + formants[2].process (pulse + breath) * 0.3);

    // An "s" in the last tenth of every second.
    const double sPosition = std::fmod (t, 1.0);
    // A half-sine over the last 0.12 s of each second, peaking at 0.94 s.
    const double sEnvelope = sPosition > 0.88 ? std::sin (juce::MathConstants<double>::pi * (sPosition - 0.88) / 0.12) : 0.0;
    const double s = sEnvelope * sibilance.process (random.nextDouble() * 2.0 - 1.0);

    // The voiced part is weighted at 2.2 and the "s" at 1.2.
    return static_cast<float> (2.2 * voiced + 1.2 * s);
}
} // namespace aurelo
