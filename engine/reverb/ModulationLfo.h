#pragma once

#include <cmath>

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

    // Inline, so a caller's loop over a chunk makes no call per sample beyond the cosine.
    float next() noexcept
    {
        const auto value = static_cast<float> (-std::cos (phase));
        phase += phaseIncrement;

        // One subtraction is exact for the usual single wrap; fmod keeps very high
        // rates bounded, and a negative rate wraps upwards.
        if (phase >= twoPi)
            phase = phase < 2.0 * twoPi ? phase - twoPi : std::fmod (phase, twoPi);
        else if (phase < 0.0)
        {
            phase = std::fmod (phase, twoPi) + twoPi;
            if (phase >= twoPi)
                phase = 0.0;
        }

        return value;
    }

    static constexpr double twoPi = 6.283185307179586476925286766559;

    double getSampleRate() const noexcept { return sampleRate; }
    float getFrequency() const noexcept { return frequency; }
    double getPhase() const noexcept { return phase; }
    double getPhaseIncrement() const noexcept { return phaseIncrement; }

private:
    void updateIncrement() noexcept;

    double sampleRate = 44100.0;
    float frequency = 1.0f;
    double phaseIncrement = 6.283185307179586476925286766559 / 44100.0;
    double phase = 0.0;
};
} // namespace brumo
