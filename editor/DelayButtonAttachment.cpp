#include "editor/DelayButtonAttachment.h"

namespace brumo
{
DelayButtonAttachment::DelayButtonAttachment (juce::AudioProcessorValueTreeState& state,
                                              const juce::String& parameterId,
                                              DelayButton& stepper)
    : button (stepper)
{
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, proxy);

    button.onChange = [this] { stepperChanged(); };
    proxy.onValueChange = [this] { proxyChanged(); };

    button.index = juce::roundToInt (proxy.getValue());
    button.repaint();
}

DelayButtonAttachment::~DelayButtonAttachment()
{
    button.onChange = nullptr;
}

void DelayButtonAttachment::stepperChanged()
{
    if (updatingButton)
        return;

    const juce::ScopedValueSetter<bool> scope (updatingProxy, true);
    // The slider notifies asynchronously: the parameter follows on the next turn of
    // the message loop, as one complete gesture.
    proxy.setValue (static_cast<double> (button.index), juce::sendNotification);
}

void DelayButtonAttachment::proxyChanged()
{
    if (updatingProxy)
        return;

    const juce::ScopedValueSetter<bool> scope (updatingButton, true);
    button.index = juce::roundToInt (proxy.getValue());
    button.repaint();
}
} // namespace brumo
