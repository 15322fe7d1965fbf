#include "editor/PluginEditor.h"

namespace brumo
{
PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p), mainEditor (p)
{
    addAndMakeVisible (mainEditor);
    setLookAndFeel (&lookAndFeel);
    const auto size = sizeForScale (processorRef.uiScale);
    setSize (size.x, size.y);
    mainEditor.addChangeListener (this);
}

PluginEditor::~PluginEditor()
{
    mainEditor.removeAllChangeListeners();
    // Nothing may still point at the look-and-feel when it goes, not even the default.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

juce::Point<int> PluginEditor::sizeForScale (float scale) noexcept
{
    return { juce::roundToInt (903.0f * scale), juce::roundToInt (529.0f * scale) };
}

void PluginEditor::resized()
{
    mainEditor.setBounds (0, 0, getWidth(), getHeight());
}

void PluginEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &mainEditor)
        return;

    const auto size = sizeForScale (processorRef.uiScale);
    setSize (size.x, size.y);
}
} // namespace brumo
