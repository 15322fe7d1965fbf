#include "engine/reverb/ModulationLfo.h"

#include <cmath>

namespace brumo
{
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

} // namespace brumo
