#pragma once

namespace brumo
{
// The fixed configuration of one algorithmic reverb slot. Plate settings marked
// [0, 1] are clamped by the slot; everything else is used as given.
struct ReverbSlotSettings
{
    float inputGainFactor = 1.0f;
    float outputGainFactor = 1.0f;
    float preLowPassHz = 20000.0f;
    float preHighPassHz = 20.0f;
    float damping = 0.5f; // [0, 1]
    float postLowPassHz = 20000.0f;
    float postHighPassHz = 20.0f;
    float peakGain = 1.0f; // linear gain of the 1940 Hz peak
    float decay = 0.5f; // [0, 1]
    float inputDiffusion1 = 0.75f; // [0, 1]
    float inputDiffusion2 = 0.625f; // [0, 1]
    float decayDiffusion1 = 0.7f; // [0, 1]
    float decayDiffusion2 = 0.5f; // [0, 1]
    float bandwidth = 0.96f; // [0, 1]
    float modulationDepth = 0.0f; // units of 5 ms
    float modulationRate = 1.0f; // Hz
    float mix = 1.0f; // wet proportion, [0, 1]

    static ReverbSlotSettings small();
    static ReverbSlotSettings big();
    static ReverbSlotSettings lush();
};
} // namespace brumo
