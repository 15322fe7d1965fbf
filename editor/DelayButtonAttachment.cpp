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
    // the message loop. The gesture opens now, before the value can arrive, and
    // proxyChanged closes it once the value has been passed on.
    const auto before = proxy.getValue();
    proxy.setValue (static_cast<double> (button.index), juce::sendNotification);
    if (proxy.getValue() != before && ! pressGesture.has_value())
        pressGesture.emplace (proxy);
}

void DelayButtonAttachment::proxyChanged()
{
    // The slider has just handed its value to the attachment (its listeners are told
    // before this callback), or a change from the parameter overtook it: either way
    // the press is complete.
    pressGesture.reset();

    if (updatingProxy)
        return;

    const juce::ScopedValueSetter<bool> scope (updatingButton, true);
    button.index = juce::roundToInt (proxy.getValue());
    button.repaint();
}
} // namespace brumo
