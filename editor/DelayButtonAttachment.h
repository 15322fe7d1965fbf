#pragma once

#include "editor/DelayButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayButtonAttachment)
};
} // namespace brumo
