/*
 * Implements the preset bar: previous, next, save and menu buttons that forward to the preset
 * manager, plus a name label that opens the preset browser when clicked. The bar registers as a
 * manager listener for its lifetime and refreshes the label whenever the current preset changes.
 * Both popups are rebuilt on every opening, so they read the manager's current lists. Choosing a
 * scale in the settings menu stores it in uiScale and broadcasts a change message.
 */
#include "editor/PresetMenu.h"

#include "editor/WebAddresses.h"
#include "presets/FactoryPresetGroups.h"
#include "presets/PresetProperties.h"

#include "BinaryData.h"

#include <algorithm>

namespace brumo
{
namespace
{
const juce::Identifier cursorProperty ("component_cursor");

std::unique_ptr<juce::Drawable> iconFrom (const char* svg, int size)
{
    return juce::Drawable::createFromImageData (svg, static_cast<std::size_t> (size));
}

// Single-precision product truncated toward zero.
int truncated (float fraction, int length)
{
    // For example 0.94 of 600 gives 564; a product just under a whole number drops to the lower
    // one.
    return static_cast<int> (fraction * static_cast<float> (length));
}

int nearest (float fraction, int length)
{
    // Rounds instead: 0.04 of 640 gives 26 where truncation would give 25.
    return juce::roundToInt (fraction * static_cast<float> (length));
}
} // namespace

//==============================================================================
// Amber darkened by 0.2 while pressed: each channel times 1 / 1.2, truncated. Written
// out because the framework's single-precision darker() rounds the blue up to 5.
const juce::Colour PresetMenu::ArrowButton::normalColour (0xffffaf06);
const juce::Colour PresetMenu::ArrowButton::downColour (0xffd49104);

PresetMenu::ArrowButton::ArrowButton (int arrowDirection)
    : juce::Button ("ArrowButton"),
      direction (arrowDirection)
{
}

PresetMenu::ArrowButton::~ArrowButton() = default;

juce::Path PresetMenu::ArrowButton::makeArrowPath (juce::Rectangle<float> area, int arrowDirection)
{
    juce::Path path;

    // Direction 1 points right, with its tip at the middle of the right edge; any other value
    // points left.
    if (arrowDirection == 1)
    {
        path.startNewSubPath (area.getRight(), area.getCentreY());
        path.lineTo (area.getTopLeft());
        path.lineTo (area.getBottomLeft());
    }
    else
    {
        path.startNewSubPath (area.getX(), area.getCentreY());
        path.lineTo (area.getTopRight());
        path.lineTo (area.getBottomRight());
    }

    path.closeSubPath();
    return path;
}

void PresetMenu::ArrowButton::paintButton (juce::Graphics& g, bool /*shouldDrawButtonAsHighlighted*/,
                                           bool shouldDrawButtonAsDown)
{
    // Hover has no look of its own; only the pressed state changes the colour.
    g.setColour (shouldDrawButtonAsDown ? downColour : normalColour);
    g.fillPath (makeArrowPath (getLocalBounds().toFloat(), direction));
}

//==============================================================================
const PresetMenu::ScaleChoice PresetMenu::scaleChoices[7] = {
    { "66 %", 0.66f }, { "80 %", 0.8f }, { "90 %", 0.9f }, { "100 %", 1.0f },
    { "110 %", 1.1f }, { "125 %", 1.25f }, { "150 %", 1.5f },
};

PresetMenu::PresetMenu (PresetManager& manager)
    : presetManager (manager),
      saveButton (iconFrom (BinaryData::save_svg, BinaryData::save_svgSize)),
      menuButton (iconFrom (BinaryData::menu_svg, BinaryData::menu_svgSize))
{
    nameLabel.setJustificationType (juce::Justification::centred);
    // Clicks on the label reach this component's mouseDown, which ignores events whose component
    // is not the label itself, such as the label's own children.
    nameLabel.addMouseListener (this, true);

    previousButton.onClick = [this] { presetManager.loadPreviousPreset(); };
    nextButton.onClick = [this] { presetManager.loadNextPreset(); };
    saveButton.onClick = [this] { presetManager.launchSaveDialog(); };
    // Passes uiScale as it is at click time, so the tick marks the current scale.
    menuButton.onClick = [this] { launchContextMenu (uiScale); };

    for (auto* child : std::initializer_list<juce::Component*> { &previousButton, &nextButton, &saveButton,
                                                                 &menuButton, &nameLabel })
        addAndMakeVisible (child);

    for (auto* button : std::initializer_list<juce::Component*> { &previousButton, &nextButton, &saveButton, &menuButton })
        button->getProperties().set (cursorProperty, true);

    // Adds this component only if it is not already listed; the destructor removes it again.
    if (! presetManager.listeners.contains (this))
        presetManager.listeners.add (this);

    // Fills the label at once instead of waiting for the next change.
    currentPresetChanged (presetManager);
}

PresetMenu::~PresetMenu()
{
    presetManager.listeners.remove (this);
}

void PresetMenu::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // With a 600 x 40 bar the menu icon lands at (564, 6) at 30 x 30; the icon sizes follow the
    // height only, so they stay square.
    menuButton.setBounds (truncated (0.94f, w), truncated (0.15f, h), truncated (0.75f, h), truncated (0.75f, h));
    saveButton.setBounds (truncated (0.86f, w), truncated (0.1f, h), truncated (0.83f, h), truncated (0.83f, h));
    nextButton.setBounds (truncated (0.775f, w), truncated (0.2f, h), nearest (0.04f, w), nearest (0.6f, h));
    previousButton.setBounds (truncated (0.02f, w), truncated (0.2f, h), nearest (0.04f, w), nearest (0.6f, h));

    // The label starts one bar-height square in from the left and leaves three such
    // squares on the right for the arrow and the two icons.
    int remaining = w;
    // Each step takes at most what is left, so a narrow bar runs out at zero instead of going
    // negative. With 600 x 40 the label gets (41, 2, 438, 38); with 100 x 40 it gets (1, 2, 0,
    // 38).
    for (int i = 0; i < 3; ++i)
        remaining -= std::min (remaining, h);
    const int left = std::min (remaining, h);
    remaining -= left;
    nameLabel.setBounds (left + 1, 2, std::max (remaining - 2, 0), std::max (h - 2, 0));

    // 15 points times uiScale, e.g. 18.75 at 1.25.
    nameLabel.setFont (nameLabel.getFont().withHeight (15.0f * uiScale));
}

void PresetMenu::currentPresetChanged (PresetManager& manager)
{
    const auto& state = manager.valueTreeState.state;
    // Falls back to "Factory" when the state has no name property.
    const auto text = state.hasProperty (nameProperty) ? state[nameProperty].toString() : juce::String ("Factory");
    nameLabel.setText (text, juce::sendNotification);
}

// Nothing to do here: the browser menu reads the lists afresh on every click.
void PresetMenu::presetListChanged (PresetManager&) {}

void PresetMenu::mouseDown (const juce::MouseEvent& event)
{
    if (event.eventComponent != &nameLabel)
        return;

    const auto options = juce::PopupMenu::Options()
                             .withMinimumWidth (nameLabel.getWidth())
                             .withTargetComponent (&nameLabel);
    createPresetBrowserMenu().showMenu (options);
}

juce::PopupMenu PresetMenu::createPresetBrowserMenu()
{
    const auto tree = presetManager.getPresetMenuTree();
    const auto factory = presetManager.factoryPresets;

    const auto addPresetItem = [this] (juce::PopupMenu& menu, const juce::ValueTree& preset) {
        // Each item holds its own preset handle, so the menu can still load it after this function
        // has returned.
        menu.addItem (preset[nameProperty].toString(), true, false, [this, preset] { presetManager.loadPreset (preset); });
    };

    // The root menu's order: start presets first in factory order, then one submenu per listed
    // group found in the tree, then a User submenu that appears even when empty.
    juce::PopupMenu root;

    for (const auto& preset : factory)
        if (isStartPreset (preset[artistProperty].toString(), preset[categoryProperty].toString()))
            addPresetItem (root, preset);

    for (const auto& group : factoryPresetGroups)
    {
        const auto found = tree.find (group.name);
        if (found == tree.end())
            continue;

        const auto& categories = found->second;
        juce::PopupMenu groupMenu;

        // A group without categories lists the presets filed under an empty category name
        // directly. Otherwise each listed category found in the tree becomes a submenu, in the
        // group's order. A found group with no matching presets still gets an empty submenu.
        if (group.categories.empty())
        {
            if (const auto presets = categories.find ({}); presets != categories.end())
                for (const auto& preset : presets->second)
                    addPresetItem (groupMenu, preset);
        }
        else
        {
            for (const auto& category : group.categories)
            {
                const auto presets = categories.find (category.name);
                if (presets == categories.end())
                    continue;

                juce::PopupMenu categoryMenu;
                for (const auto& preset : presets->second)
                    addPresetItem (categoryMenu, preset);
                groupMenu.addSubMenu (category.name, categoryMenu, true);
            }
        }

        root.addSubMenu (group.name, groupMenu, true);
    }

    juce::PopupMenu userMenu;
    for (const auto& preset : presetManager.userPresets)
        addPresetItem (userMenu, preset);
    root.addSubMenu ("User", userMenu, true);

    return root;
}

juce::PopupMenu PresetMenu::createSettingsMenu (float scale)
{
    juce::PopupMenu scaleMenu;
    for (const auto& choice : scaleChoices)
    {
        const auto value = choice.scale;
        // Exact on purpose: the scale the menu is handed was stored from this same
        // table, so only a listed scale gets a tick.
        scaleMenu.addItem (choice.text, true, scale == value, [this, value] {
            // The change message reaches the listeners asynchronously.
            uiScale = value;
            sendChangeMessage();
        });
    }

    juce::PopupMenu menu;
    menu.addItem ("Load preset", [this] { presetManager.launchLoadDialog(); });
    menu.addItem ("Open preset folder", [] { PresetManager::getPresetFolder().revealToUser(); });
    menu.addItem ("Rescan preset folder", [this] { presetManager.rescanPresets(); });
    menu.addSeparator();
    menu.addSubMenu ("UI scale", scaleMenu, true);
    menu.addSeparator();
    menu.addItem ("Open manual", [] { juce::URL (WebAddresses::manual).launchInDefaultBrowser(); });
    menu.addItem ("Visit Website", [] { juce::URL (WebAddresses::website).launchInDefaultBrowser(); });
    return menu;
}

void PresetMenu::launchContextMenu (float scale)
{
    // Opens next to the menu button, with the scale passed in for the tick.
    createSettingsMenu (scale).showMenu (juce::PopupMenu::Options().withTargetComponent (&menuButton));
}
} // namespace brumo
