#pragma once

namespace brumo
{
// Highest share of the sample rate a filter is designed at. Bilinear designs turn
// unstable at half the rate; 0.46 keeps every design well inside while leaving the
// 20 kHz corner untouched at 44.1 kHz and above.
inline constexpr double maximumDesignFrequencyRatio = 0.46;

// The frequency to design a filter at: the wanted one, limited below half the rate.
float limitDesignFrequency (float frequency, double sampleRate) noexcept;
} // namespace brumo
