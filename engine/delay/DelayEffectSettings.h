#pragma once

namespace juce
{
class AudioPlayHead;
}

namespace brumo
{
// What the delay section hands the delay effect every block.
struct DelayEffectSettings
{
    bool pingPong = false;
    float delayMs = 0.0f;
    float feedback = 0.0f; // share of each echo fed back, 0 to 0.95
    float mix = 0.0f; // 0 to 0.5; twice this is the echo level
    float highPassHz = 20.0f;
    float lowPassHz = 20000.0f;
};

// The delayTime choices, in whole notes: 1/32 to 2/1, each as triplet, plain and dotted.
constexpr int numDelayNoteValues = 21;
double delayNoteLengthInWholeNotes (int noteIndex) noexcept;

// The host's tempo in beats per minute; 120 when there is no play head, no tempo,
// or one that cannot time an echo (zero, negative or not finite).
double delayTempoFromPlayHead (juce::AudioPlayHead* playHead);

// Turns the delay knobs and the tempo into the effect's settings. Knob values are
// the parameters' plain values; noteIndex is clamped to the table.
DelayEffectSettings makeDelayEffectSettings (float mixKnob, int noteIndex, float feedback, bool pingPong,
                                             float filterKnob, double bpm) noexcept;
} // namespace brumo
