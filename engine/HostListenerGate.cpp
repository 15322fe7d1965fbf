#include "engine/HostListenerGate.h"

namespace brumo
{
namespace
{
// The processor whose state this thread is restoring, if any. Per thread, so that a
// change the user makes on another thread meanwhile still reaches the host.
thread_local const juce::AudioProcessor* restoringOnThisThread = nullptr;
} // namespace

HostListenerGate::ScopedRestore::ScopedRestore (const juce::AudioProcessor& processor) noexcept
    : previous (restoringOnThisThread)
{
    restoringOnThisThread = &processor;
}

HostListenerGate::ScopedRestore::~ScopedRestore()
{
    restoringOnThisThread = previous;
}

bool HostListenerGate::isRestoring (const juce::AudioProcessor* processor) noexcept
{
    return processor != nullptr && processor == restoringOnThisThread;
}

void HostListenerGate::audioProcessorParameterChanged (juce::AudioProcessor* processor, int index, float newValue)
{
    if (! isRestoring (processor))
        listener.audioProcessorParameterChanged (processor, index, newValue);
}

void HostListenerGate::audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details)
{
    listener.audioProcessorChanged (processor, details);
}

void HostListenerGate::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* processor, int index)
{
    if (! isRestoring (processor))
        listener.audioProcessorParameterChangeGestureBegin (processor, index);
}

void HostListenerGate::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* processor, int index)
{
    if (! isRestoring (processor))
        listener.audioProcessorParameterChangeGestureEnd (processor, index);
}
} // namespace brumo
