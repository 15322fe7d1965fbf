#include "dsp/FFT.h"

#include "dsp/OouraFFT.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace rilk
{
namespace
{
juce::Array<FFT::Engine*>& engineRegistry()
{
    static juce::Array<FFT::Engine*> engines;
    return engines;
}

// Defined here rather than next to the engine so that linking the front from the
// static library always brings the engine's registration with it.
const FFT::EngineImpl<OouraFFT> splitRadixEngine;
} // namespace

FFT::Engine::Engine (int priorityToUse) : priority (priorityToUse)
{
    auto& engines = engineRegistry();
    engines.add (this);
    std::sort (engines.begin(), engines.end(), [] (const Engine* a, const Engine* b) { return a->priority > b->priority; });
}

FFT::FFT (int order)
{
    for (auto* engine : engineRegistry())
        if ((instance = engine->create (order)) != nullptr)
            break;
}

FFT::~FFT() = default;
FFT::FFT (FFT&&) noexcept = default;
FFT& FFT::operator= (FFT&&) noexcept = default;

void FFT::performRealOnlyForwardTransform (float* data) const noexcept
{
    if (instance != nullptr)
        instance->performRealOnlyForwardTransform (data);
}

void FFT::performRealOnlyInverseTransform (float* data) const noexcept
{
    if (instance != nullptr)
        instance->performRealOnlyInverseTransform (data);
}
} // namespace rilk
