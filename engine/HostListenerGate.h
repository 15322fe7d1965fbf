#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brumo
{
// Stands between a processor and one listener that a host's plug-in layer registers
// on it, and passes everything on except the parameter changes and gestures that a
// restore of the host's own state makes on the restoring thread. The host chose
// those values; told of them as changes, it records automation or marks a project
// that was just opened as modified. The editor and the processor's own listeners
// listen on the parameters and still hear of them.
class HostListenerGate : public juce::AudioProcessorListener
{
public:
    explicit HostListenerGate (juce::AudioProcessorListener& target) noexcept : listener (target) {}

    juce::AudioProcessorListener& target() const noexcept { return listener; }

    // While one lives on a thread, the gates of `processor` hold back on that thread.
    class ScopedRestore
    {
    public:
        explicit ScopedRestore (const juce::AudioProcessor& processor) noexcept;
        ~ScopedRestore();

    private:
        const juce::AudioProcessor* previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedRestore)
    };

    void audioProcessorParameterChanged (juce::AudioProcessor* processor, int index, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* processor, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* processor, int index) override;

private:
    static bool isRestoring (const juce::AudioProcessor* processor) noexcept;

    juce::AudioProcessorListener& listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostListenerGate)
};
} // namespace brumo
