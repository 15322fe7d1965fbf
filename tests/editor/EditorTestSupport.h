/*
 * Helpers for editor tests: pump the message loop, build a one-click mouse press aimed at a
 * component, and set or read a processor parameter through its value tree state.
 */
#pragma once

#include "engine/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace aurelo::test
{
inline void runMessageLoop (int milliseconds)
{
    // Blocks while dispatching queued messages for the given time, so asynchronous updates land
    // before a test checks them.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// A press as the framework delivers it to `target`, at a position in its own coordinates.
inline juce::MouseEvent pressOn (juce::Component& target, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    // No modifiers, full pressure, press position equal to the current position, one click and no
    // drag.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &target, &target, now, position, now, 1, false);
}

inline void setPlainValue (brumo::PluginProcessor& processor, const juce::String& id, float plain)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    // The plain value is mapped into the parameter's 0 to 1 range first, so callers pass values in
    // the parameter's own units.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

inline float rawValue (brumo::PluginProcessor& processor, const juce::String& id)
{
    // Reads the atomic value the tree state keeps for the parameter, which lets a test see what
    // setPlainValue changed.
    return processor.valueTreeState.getRawParameterValue (id)->load();
}
} // namespace aurelo::test
