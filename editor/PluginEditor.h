#pragma once

#include "editor/AureloEditor.h"
#include "editor/LookAndFeel.h"
#include "engine/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace brumo
{
// The plug-in's window content: owns the look-and-feel, which every child and every
// popup opened while the editor exists uses, and the main editor that fills it. Its
// size is the 903 x 529 design times the processor's interface scale. With several
// instances' editors open, the process-wide default look stays with an open one until
// the last closes.
struct PluginEditor : public juce::AudioProcessorEditor,
                      public juce::ChangeListener
{
    explicit PluginEditor (PluginProcessor& processor);
    ~PluginEditor() override;

    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // The editor's size at an interface scale: roundToInt of the single-precision products.
    static juce::Point<int> sizeForScale (float scale) noexcept;

    LookAndFeel lookAndFeel;
    PluginProcessor& processorRef;
    AureloEditor mainEditor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
} // namespace brumo
