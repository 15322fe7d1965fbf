#pragma once

namespace brumo
{
// Linear gain of a reverb's input for its level knob x (0..1) and its level
// offset: linear up to the offset's gain at x = 0.8, then linear again up to
// 5 dB more at x = 1, so the top fifth of the knob adds the last 5 dB.
float reverbGainCurve (float x, float offsetDecibels) noexcept;
} // namespace brumo
