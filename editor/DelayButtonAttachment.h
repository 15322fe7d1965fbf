#pragma once

#include "editor/DelayButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace brumo
{
// Keeps a DelayButton and a choice parameter in step through a hidden slider that
// carries the framework's slider attachment (gestures, host notifications, threads).
class DelayButtonAttachment
{
public:
    DelayButtonAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, DelayButton& button);
    ~DelayButtonAttachment();

    const juce::Slider& getProxy() const noexcept { return proxy; }

private:
    void stepperChanged();
    void proxyChanged();

    DelayButton& button;
    juce::Slider proxy { "Proxy" }; // never shown
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    bool updatingButton = false;
    bool updatingProxy = false;
    // Open from an arrow press until the proxy has delivered the new value: the
    // slider attachment turns the proxy's drag start and end into the parameter's
    // gesture, so a host sees begin, value, end. Declared last so that it ends
    // before the attachment goes.
    std::optional<juce::Slider::ScopedDragNotification> pressGesture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayButtonAttachment)
};
} // namespace brumo
