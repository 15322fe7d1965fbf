#include "editor/PluginEditor.h"

#include "editor/EditorLayout.h"

#include <algorithm>
#include <vector>

namespace brumo
{
namespace
{
// The looks of the editors open in this process, oldest first. Message thread only.
// The default look-and-feel is process-wide while each instance has its own editor:
// when one closes, the others must keep the product's look in what the framework
// opens on its own (popup menus, value bubbles, fonts looked up by name).
std::vector<LookAndFeel*>& livingLooks()
{
    static std::vector<LookAndFeel*> looks;
    return looks;
}
} // namespace

PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p), mainEditor (p)
{
    addAndMakeVisible (mainEditor);
    setLookAndFeel (&lookAndFeel);
    const auto size = sizeForScale (processorRef.uiScale);
    setSize (size.x, size.y);
    mainEditor.addChangeListener (this);

    JUCE_ASSERT_MESSAGE_THREAD
    livingLooks().push_back (&lookAndFeel);
}

PluginEditor::~PluginEditor()
{
    mainEditor.removeAllChangeListeners();

    // Nothing may still point at the look-and-feel when it goes, not even the default;
    // while another editor is open the default becomes that editor's look instead of
    // none.
    JUCE_ASSERT_MESSAGE_THREAD
    auto& looks = livingLooks();
    looks.erase (std::remove (looks.begin(), looks.end(), &lookAndFeel), looks.end());

    if (looks.empty())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    else if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (looks.back());

    setLookAndFeel (nullptr);
}

juce::Point<int> PluginEditor::sizeForScale (float scale) noexcept
{
    return { juce::roundToInt (static_cast<float> (EditorLayout::designWidth) * scale),
             juce::roundToInt (static_cast<float> (EditorLayout::designHeight) * scale) };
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
