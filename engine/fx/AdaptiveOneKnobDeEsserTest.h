#pragma once

#include <juce_core/juce_core.h>

namespace brumo
{
// The de-esser's built-in self-test ("AdaptiveOneKnobDeEsser", category "DSP"). One
// instance is registered with the framework's test list; the plug-in never runs it.
class AdaptiveOneKnobDeEsserTest : public juce::UnitTest
{
public:
    AdaptiveOneKnobDeEsserTest();

    void runTest() override;

private:
    void testConstruction();
    void testZeroLatency();
    void testNoiseWithoutSibilance();
    void testSyntheticSibilance();
    void testPerformance();
    void testParameterStability();
    void testReconstruction();
    void testThreadSafety();
};
} // namespace brumo
