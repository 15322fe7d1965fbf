/*
 * Builds a fresh multichannel engine whenever the format or the response changes, and parks it in
 * a hand-over slot for the audio thread. The mutex keeps the stored spec and response consistent
 * while a rebuild reads them. The slot has its own spin lock, so the audio thread only ever meets
 * that short lock, never the slow build. Until a response is set, the stored response is a
 * one-channel, one-sample unit impulse at 44100 Hz.
 */
#include "dsp/ConvolutionEngineFactory.h"

namespace rilk
{
ConvolutionEngineFactory::ConvolutionEngineFactory (int requestedHeadSize)
    : impulseResponse (1, 1),
      headSize (juce::nextPowerOfTwo (std::max (64, requestedHeadSize)))
{
    impulseResponse.setSample (0, 0, 1.0f);
}

ConvolutionEngineFactory::~ConvolutionEngineFactory() = default;

void ConvolutionEngineFactory::setSpec (const juce::dsp::ProcessSpec& spec)
{
    const std::lock_guard<std::mutex> lock (mutex);
    processSpec = spec;
    swapEngine (makeEngine());
}

void ConvolutionEngineFactory::setImpulseResponse (const SampledResponse& response)
{
    const std::lock_guard<std::mutex> lock (mutex);
    responseSampleRate = response.sampleRate;
    impulseResponse = limitChannels (response);
    swapEngine (makeEngine());
}

std::unique_ptr<MultichannelEngine> ConvolutionEngineFactory::makeEngine()
{
    // The stored response is never changed: every format starts again from the
    // response at its own rate.
    auto prepared = resampleResponse (impulseResponse, responseSampleRate, processSpec.sampleRate);
    normaliseResponse (prepared);
    // A zero maximum block size is raised to 1, so the engine always gets a positive block size.
    const int maximumBlockSize = std::max (1, static_cast<int> (processSpec.maximumBlockSize));
    return std::make_unique<MultichannelEngine> (prepared, maximumBlockSize, headSize);
}

void ConvolutionEngineFactory::swapEngine (std::unique_ptr<MultichannelEngine> engine)
{
    const juce::SpinLock::ScopedLockType lock (pendingLock);
    // The engine this replaces is destroyed here, while the spin lock is held.
    pendingEngine = std::move (engine);
}

std::unique_ptr<MultichannelEngine> ConvolutionEngineFactory::getEngine()
{
    const juce::SpinLock::ScopedTryLockType lock (pendingLock);
    if (! lock.isLocked())
        return {};
    // Moving out leaves the slot empty, so each engine is handed over at most once, and later
    // calls return null until the next rebuild.
    return std::move (pendingEngine);
}
} // namespace rilk
