/*
 * Caps a filter design frequency at the rate's ceiling: at 44.1 kHz, 20 kHz passes and 21 kHz
 * becomes 20286 Hz.
 */
#include "engine/FilterFrequency.h"

#include <algorithm>

namespace brumo
{
float limitDesignFrequency (float frequency, double sampleRate) noexcept
{
    return std::min (frequency, static_cast<float> (sampleRate * maximumDesignFrequencyRatio));
}
} // namespace brumo
