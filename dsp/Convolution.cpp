#include "dsp/Convolution.h"

#include "dsp/ConvolutionEngineQueue.h"
#include "dsp/ConvolutionMixer.h"

namespace rilk
{
struct Convolution::Impl
{
    Impl (int headSize, std::unique_ptr<ConvolutionMessageQueue> queue)
        : messageQueue (std::move (queue)),
          engineQueue (std::make_shared<ConvolutionEngineQueue> (messageQueue->getQueue(), headSize))
    {
    }

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        // A load still queued runs here, so the first block already uses its response.
        messageQueue->getQueue().popAll();
        mixer.prepare (spec);
        engineQueue->setSpec (spec);
        if (auto engine = engineQueue->getEngine())
            currentEngine = std::move (engine);
        previousEngine.reset();
        maximumBlockSize = spec.maximumBlockSize;
    }

    void reset()
    {
        mixer.reset();
        if (currentEngine != nullptr)
            currentEngine->reset();
        destroyPreviousEngine();
    }

    void processSamples (const juce::dsp::AudioBlock<const float>& input, const juce::dsp::AudioBlock<float>& output)
    {
        const auto numSamples = std::min (input.getNumSamples(), output.getNumSamples());
        if (numSamples == 0 || maximumBlockSize == 0)
            return;

        // The engines and the crossfade buffers are sized for the prepared maximum.
        for (size_t start = 0; start < numSamples; start += maximumBlockSize)
        {
            const auto length = std::min (static_cast<size_t> (maximumBlockSize), numSamples - start);
            processBlock (input.getSubBlock (start, length), output.getSubBlock (start, length));
        }
    }

    void processBlock (const juce::dsp::AudioBlock<const float>& input, const juce::dsp::AudioBlock<float>& output)
    {
        engineQueue->retryPendingCommand();

        // While a crossfade is running (a first engine fades in against the dry input,
        // with no previous engine) no further engine is taken.
        if (previousEngine == nullptr && ! mixer.isCrossfading())
        {
            if (auto engine = engineQueue->getEngine())
            {
                destroyPreviousEngine();
                previousEngine = std::move (currentEngine);
                currentEngine = std::move (engine);
                mixer.startCrossfade();
            }
        }

        mixer.process (
            input,
            output,
            [this] (const juce::dsp::AudioBlock<const float>& in, const juce::dsp::AudioBlock<float>& out)
            { run (currentEngine.get(), in, out); },
            [this] (const juce::dsp::AudioBlock<const float>& in, const juce::dsp::AudioBlock<float>& out)
            { run (previousEngine.get(), in, out); },
            [this] { destroyPreviousEngine(); });

        // Without a ramp to run (a rate below 20 Hz) the swap completes at once.
        if (previousEngine != nullptr && ! mixer.isCrossfading())
            destroyPreviousEngine();
    }

    // No engine passes the input through: a first engine fades in against the dry signal.
    static void run (MultichannelEngine* engine, const juce::dsp::AudioBlock<const float>& in,
                     const juce::dsp::AudioBlock<float>& out)
    {
        if (engine != nullptr)
        {
            engine->processSamples (in, out);
            return;
        }

        const auto numChannels = std::min (in.getNumChannels(), out.getNumChannels());
        for (size_t channel = 0; channel < numChannels; ++channel)
            if (out.getChannelPointer (channel) != in.getChannelPointer (channel))
                juce::FloatVectorOperations::copy (out.getChannelPointer (channel), in.getChannelPointer (channel),
                                                   static_cast<int> (out.getNumSamples()));
    }

    // The loader thread destroys replaced engines. When the queue is full the
    // engine goes here and now instead (an exception to allocation-free running).
    void destroyPreviousEngine()
    {
        if (previousEngine == nullptr)
            return;

        BackgroundMessageQueue::IncomingCommand command = [engine = std::move (previousEngine)]() mutable
        { engine.reset(); };
        messageQueue->getQueue().push (command);
    }

    // Destroyed in reverse: crossfade buffers, engines, the engine queue (a load that
    // runs later finds nothing to load into), and last the message queue, which stops
    // the loader thread and drops the commands it did not run.
    std::unique_ptr<ConvolutionMessageQueue> messageQueue;
    std::shared_ptr<ConvolutionEngineQueue> engineQueue;
    std::unique_ptr<MultichannelEngine> previousEngine, currentEngine;
    ConvolutionMixer mixer;
    juce::uint32 maximumBlockSize = 0;
};

Convolution::Convolution (int headSize, std::unique_ptr<ConvolutionMessageQueue> queue)
    : impl (std::make_unique<Impl> (headSize, std::move (queue)))
{
}

Convolution::~Convolution() = default;

void Convolution::loadImpulseResponse (const void* data, size_t sizeInBytes)
{
    impl->engineQueue->loadImpulseResponse (data, sizeInBytes);
}

void Convolution::prepare (const juce::dsp::ProcessSpec& spec)
{
    impl->prepare (spec);
    active = true;
}

void Convolution::reset() { impl->reset(); }

void Convolution::processSamples (const juce::dsp::AudioBlock<const float>& input, const juce::dsp::AudioBlock<float>& output)
{
    if (active)
        impl->processSamples (input, output);
}
} // namespace rilk
