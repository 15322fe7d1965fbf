#include "engine/reverb/ModulationLfo.h"

#include <cmath>

namespace brumo
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
}

void ModulationLfo::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    updateIncrement();
}

void ModulationLfo::setFrequency (float newFrequency) noexcept
{
    frequency = newFrequency;
    updateIncrement();
}

void ModulationLfo::updateIncrement() noexcept
{
    phaseIncrement = sampleRate > 0.0 ? static_cast<double> (frequency) * twoPi / sampleRate : 0.0;

    // A rate that is not a number or infinite would stall the phase wrap below.
    if (! std::isfinite (phaseIncrement))
        phaseIncrement = 0.0;
}

float ModulationLfo::next() noexcept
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
} // namespace brumo
