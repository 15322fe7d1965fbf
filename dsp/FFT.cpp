/*
 * Keeps a registry of transform engines sorted by descending priority, and builds an FFT by asking
 * each engine in that order for an instance of the requested order. Engines add themselves from
 * their constructors, so the two static engines below register during static initialisation; the
 * front then forwards every transform to the chosen instance and does nothing when none was found.
 */
#include "dsp/FFT.h"

#include "dsp/OouraFFT.h"
#include "dsp/SplitSpectrum.h"
#include "dsp/StockhamFFT.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace rilk
{
namespace
{
// A function-local static, so the array exists before any engine constructor in another file adds
// to it.
juce::Array<FFT::Engine*>& engineRegistry()
{
    static juce::Array<FFT::Engine*> engines;
    return engines;
}

// Defined here rather than next to the engine so that linking the front from the
// static library always brings the engine's registration with it.
const FFT::EngineImpl<OouraFFT> splitRadixEngine;
const FFT::EngineImpl<StockhamFFT> stockhamEngine;
} // namespace

FFT::Engine::Engine (int priorityToUse) : priority (priorityToUse)
{
    auto& engines = engineRegistry();
    engines.add (this);
    // Re-sorted on each add; engines of equal priority may end up in any order.
    std::sort (engines.begin(), engines.end(), [] (const Engine* a, const Engine* b) { return a->priority > b->priority; });
}

void FFT::Instance::performRealForwardToSplitSpectrum (float* data, int order) const noexcept
{
    performRealOnlyForwardTransform (data);
    if (order > 0)
        SplitSpectrum::fromFull (data, static_cast<size_t> (1) << order);
}

void FFT::Instance::performRealInverseFromSplitSpectrum (float* data, int order) const noexcept
{
    if (order > 0)
        SplitSpectrum::toFull (data, static_cast<size_t> (1) << order);
    performRealOnlyInverseTransform (data);
}

FFT::FFT (int orderToUse) : order (orderToUse)
{
    // The first non-null create() wins; if every engine declines, instance stays null.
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

namespace rilk
{
void FFT::performRealForwardToSplitSpectrum (float* data) const noexcept
{
    if (instance != nullptr)
        instance->performRealForwardToSplitSpectrum (data, order);
}

void FFT::performRealInverseFromSplitSpectrum (float* data) const noexcept
{
    if (instance != nullptr)
        instance->performRealInverseFromSplitSpectrum (data, order);
}
} // namespace rilk
