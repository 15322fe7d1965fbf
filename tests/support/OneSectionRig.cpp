/*
 * Builds the one-section rig: the constructor switches the other sections, bypass and the main
 * knob off through the same plain-value setter that tests use afterwards, and prepare passes the
 * fixed rate and the buffer's block size to the processor.
 */
#include "tests/support/OneSectionRig.h"

#include "engine/parameters/ParameterIds.h"
#include "tests/support/ProcessorState.h"

namespace aurelo::test
{
OneSectionRig::OneSectionRig (const juce::String& onlySection, int blockSize) : buffer (2, blockSize)
{
    namespace id = brumo::ParameterIds;
    for (const auto* section : { &id::fxSection, &id::eqSection, &id::delaySection, &id::reverbSection })
        if (*section != onlySection)
            set (*section, 0.0f);
    set (id::bypass, 0.0f);
    set (id::main, 0.0f);
    // Set last, so the chosen section ends up on even when its id is none of the four listed.
    set (onlySection, 1.0f);
}

void OneSectionRig::set (const juce::String& parameterId, float plainValue)
{
    setPlain (*processor, parameterId, plainValue);
}

void OneSectionRig::prepare()
{
    processor->setRateAndBufferSizeDetails (rate, buffer.getNumSamples());
    processor->prepareToPlay (rate, buffer.getNumSamples());
}
} // namespace aurelo::test
