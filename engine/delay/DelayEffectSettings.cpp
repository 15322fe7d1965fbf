/*
 * Turns the delay knobs and the host tempo into DelayEffectSettings: a clamped note index picks a
 * length in whole notes from a fixed table, the tempo (120 when the host gives none usable) turns
 * it into milliseconds, and power curves shape the mix and filter knobs into a mix share and two
 * cutoffs.
 */
#include "engine/delay/DelayEffectSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>

namespace brumo
{
namespace
{
constexpr double defaultTempo = 120.0;

// Triplets are two thirds of the plain value, dotted notes three halves.
constexpr std::array<double, numDelayNoteValues> noteLengths {
    1.0 / 48.0, 1.0 / 32.0, 3.0 / 64.0, // 1/32
    1.0 / 24.0, 1.0 / 16.0, 3.0 / 32.0, // 1/16
    1.0 / 12.0, 1.0 / 8.0, 3.0 / 16.0, // 1/8
    1.0 / 6.0, 1.0 / 4.0, 3.0 / 8.0, // 1/4
    1.0 / 3.0, 1.0 / 2.0, 3.0 / 4.0, // 1/2
    2.0 / 3.0, 1.0, 3.0 / 2.0, // 1/1
    4.0 / 3.0, 2.0, 3.0 // 2/1
};

// x^(1/exponentInverse) for x in [0, 1], 0 at 0.
float curve (float x, float exponentInverse) noexcept
{
    return x > 0.0f ? std::exp (std::log (x) / exponentInverse) : 0.0f;
}
} // namespace

double delayNoteLengthInWholeNotes (int noteIndex) noexcept
{
    return noteLengths[static_cast<size_t> (juce::jlimit (0, numDelayNoteValues - 1, noteIndex))];
}

double delayTempoFromPlayHead (juce::AudioPlayHead* playHead)
{
    if (playHead == nullptr)
        return defaultTempo;

    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return defaultTempo;

    const auto bpm = position->getBpm();
    if (! bpm.hasValue())
        return defaultTempo;

    // The tempo is used in single precision: it must stay finite and above zero there too.
    const auto asFloat = static_cast<float> (*bpm);
    // A bpm beyond float range becomes infinite in the cast and so falls back to the default here.
    if (! std::isfinite (asFloat) || ! (asFloat > 0.0f))
        return defaultTempo;

    return *bpm;
}

DelayEffectSettings makeDelayEffectSettings (float mixKnob, int noteIndex, float feedback, bool pingPong,
                                             float filterKnob, double bpm) noexcept
{
    // The tempo is rounded to single precision first, so the delay time matches what a float tempo
    // gives.
    const auto bpmAsFloat = static_cast<double> (static_cast<float> (bpm));
    const auto m = juce::jlimit (0.0f, 1.0f, mixKnob);
    const auto f = juce::jlimit (0.0f, 1.0f, filterKnob);
    const auto g = juce::jlimit (0.0f, 1.0f, 1.0f - filterKnob);

    DelayEffectSettings settings;
    settings.pingPong = pingPong;
    // One whole note is four beats.
    settings.delayMs = static_cast<float> (60.0 / bpmAsFloat * 4.0 * delayNoteLengthInWholeNotes (noteIndex) * 1000.0);
    settings.feedback = feedback;
    settings.mix = 0.5f * curve (m, 0.4f);
    // The filter knob at 0 gives 20 Hz and at 1 gives 750 Hz.
    settings.highPassHz = 20.0f + 730.0f * curve (f, 0.34f);
    // The low-pass falls as the filter knob rises: 20000 Hz at 0, 950 Hz at 1.
    settings.lowPassHz = 950.0f + 19050.0f * g * g;
    return settings;
}
} // namespace brumo
