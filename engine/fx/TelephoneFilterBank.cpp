/*
 * Holds four filter sections that prepare, reset and setCoefficients apply to each in turn;
 * sections hands out pointers to them in series order so a caller can run them.
 */
#include "engine/fx/TelephoneFilterBank.h"

namespace brumo
{
void TelephoneFilterBank::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    for (auto& stage : stages)
        stage.prepare (spec);
}

void TelephoneFilterBank::reset() noexcept
{
    for (auto& stage : stages)
        stage.reset();
}

void TelephoneFilterBank::setCoefficients (const std::array<float, 6>& design)
{
    for (auto& stage : stages)
        *stage.state = design;
}

std::array<StereoIirFilter*, TelephoneFilterBank::numStages> TelephoneFilterBank::sections() noexcept
{
    return { &stages[0], &stages[1], &stages[2], &stages[3] };
}
} // namespace brumo
