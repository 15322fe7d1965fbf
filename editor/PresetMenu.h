#pragma once

#include "editor/IconButton.h"
#include "presets/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace brumo
{
// The preset bar at the top of the main editor: the current preset's name (a press
// opens the preset browser), arrows that step through the display list, the save
// icon and the settings menu. It has no paint of its own; the editor's background
// shows through. Choosing a UI scale stores it in uiScale and sends a change message,
// on which the main editor resizes the plug-in editor.
struct PresetMenu : juce::Component,
                    PresetManager::Listener,
                    juce::ChangeBroadcaster
{
    struct ArrowButton : juce::Button
    {
        explicit ArrowButton (int arrowDirection);
        ~ArrowButton() override;

        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        // A triangle filling the area, its tip in the middle of the left edge
        // (direction 0) or of the right edge (direction 1).
        static juce::Path makeArrowPath (juce::Rectangle<float> area, int direction);

        static const juce::Colour normalColour;
        static const juce::Colour downColour;

        int direction;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArrowButton)
    };

    explicit PresetMenu (PresetManager& manager);
    ~PresetMenu() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void resized() override;

    void currentPresetChanged (PresetManager& manager) override;
    void presetListChanged (PresetManager& manager) override;

    // The two menus as the user sees them; the handlers show them modally.
    juce::PopupMenu createPresetBrowserMenu();
    juce::PopupMenu createSettingsMenu (float scale);

    // The scales the settings menu offers, with their item texts.
    struct ScaleChoice
    {
        const char* text;
        float scale;
    };
    static const ScaleChoice scaleChoices[7];

    float uiScale = 1.0f;
    PresetManager& presetManager;
    ArrowButton previousButton { 0 };
    ArrowButton nextButton { 1 };
    juce::Label nameLabel { "Name", "Name" };
    IconButton saveButton;
    IconButton menuButton;

private:
    void launchContextMenu (float scale);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMenu)
};
} // namespace brumo
