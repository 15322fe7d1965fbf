#pragma once

namespace brumo
{
// Sine oscillator for the plate's modulated all-passes. Its value is -cos(phase),
// so it starts at -1 and reaches +1 half a period later.
class ModulationLfo
{
public:
    ModulationLfo() = default;

    // Keeps the phase; recomputes the increment for the new rate.
    void prepare (double newSampleRate) noexcept;

    // Keeps the phase, so a rate change does not jump.
    void setFrequency (float newFrequency) noexcept;

    void reset() noexcept { phase = 0.0; }

    float next() noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    float getFrequency() const noexcept { return frequency; }
    double getPhase() const noexcept { return phase; }

private:
    void updateIncrement() noexcept;

    double sampleRate = 44100.0;
    float frequency = 1.0f;
    double phaseIncrement = 6.283185307179586476925286766559 / 44100.0;
    double phase = 0.0;
};
} // namespace brumo
