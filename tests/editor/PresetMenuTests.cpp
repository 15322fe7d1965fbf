/*
 * Tests the preset bar: which children it builds and where it lays them out at each UI scale, how
 * its label follows the manager's current preset, the structure of its browser and settings menus,
 * stepping with wrap-around, and how its arrow and icon buttons are drawn. The PresetMenuTest
 * fixture builds a bar on the manager from PresetFolderTest, and the helpers walk the top-level
 * items of a PopupMenu by pointer. Tests that need a real display run in two stages: a parent test
 * starts a virtual X server and reruns this executable on it, restricted to one disabled test that
 * presses the mouse on a desktop window. The last test renders the bar over the editor's ground
 * with the default look and with the editor's look.
 */
#include "editor/IconButton.h"
#include "editor/LookAndFeel.h"
#include "editor/PresetMenu.h"
#include "engine/PluginProcessor.h"
#include "presets/PresetManager.h"
#include "tests/support/PresetFolderTest.h"
#include "tests/support/VirtualDisplay.h"

#include "BinaryData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <functional>
#include <tuple>
#include <memory>
#include <vector>

using brumo::IconButton;
using brumo::PresetManager;
using brumo::PresetMenu;

namespace
{
// Counts change callbacks so a test can check that exactly one message arrives, and only after the
// message loop has run.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Runs the message loop until the condition holds or the time is up.
template <typename Condition>
bool dispatchUntil (Condition&& condition, int timeoutMs = 2000)
{
    // The deadline is computed once. For example, with the counter at 10000 and the default
    // timeout, the loop gives up once the counter passes 12000.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! condition())
    {
        // The deadline is checked only while the condition is false, so a condition that already
        // holds returns true without dispatching anything.
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        // Dispatches in 5 ms slices so the condition is rechecked soon after each message.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

// Runs the loop for 20 ms so that messages posted earlier, such as change broadcasts and callAsync
// lambdas, are delivered; the tests rely on 20 ms being enough for that.
void dispatchPending() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

// Collects only top-level items, because the iterator is built without recursion. The pointers
// point into the menu and stay valid only while the menu lives unchanged.
std::vector<juce::PopupMenu::Item*> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<juce::PopupMenu::Item*> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.push_back (&it.getItem());
    return items;
}

// Separators come out as "---" so that expected arrays can show where they sit.
juce::StringArray textsOf (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (auto* item : itemsOf (menu))
        texts.add (item->isSeparator ? juce::String ("---") : item->text);
    return texts;
}

// Returns the first top-level item whose text matches, or nullptr when none does; submenus are not
// searched.
juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, const juce::String& text)
{
    for (auto* item : itemsOf (menu))
        if (item->text == text)
            return item;
    return nullptr;
}

// A tree without a name property gives an empty string here.
juce::StringArray namesOf (const std::vector<juce::ValueTree>& presets)
{
    juce::StringArray names;
    for (const auto& p : presets)
        names.add (p["name"].toString());
    return names;
}

// Snapshot of the component and its children at scale 1, clipped to its own bounds.
juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

// Fixture whose base supplies manager(), processor, folder and state(). SetUp builds the bar only
// after the base set-up, so the manager exists first. TearDown destroys the bar before the base
// tears down, so the bar unregisters from a manager that still lives.
class PresetMenuTest : public aurelo::test::PresetFolderTest
{
protected:
    void SetUp() override
    {
        PresetFolderTest::SetUp();
        bar = std::make_unique<PresetMenu> (manager());
        // 339 x 29 is the bar's design size at scale 1.
        bar->setSize (339, 29);
    }

    void TearDown() override
    {
        bar.reset();
        PresetFolderTest::TearDown();
    }

    // Writes a minimal preset into the user folder without rescanning: a root with a name and one
    // PARAM child setting main to 0.25. Tests rescan themselves, and can delete the returned file.
    juce::File writeUserPreset (const juce::String& fileName, const juce::String& presetName)
    {
        juce::ValueTree preset ("AureloValueTree");
        preset.setProperty ("name", presetName, nullptr);
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", "main", nullptr);
        child.setProperty ("value", 0.25, nullptr);
        preset.appendChild (child, nullptr);
        const auto file = folder.getChildFile (fileName);
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
        // yields a value.
        EXPECT_TRUE (PresetManager::writePresetFile (preset, file));
        return file;
    }

    juce::String label() const { return bar->nameLabel.getText(); }

    std::unique_ptr<PresetMenu> bar;
};
} // namespace

//==============================================================================
TEST_F (PresetMenuTest, BuildsItsChildrenBackToFrontWithTheirNamesAndCursors)
{
    // Child index 0 is the backmost component, so this array lists the children from back to
    // front.
    const juce::Component* expected[] = { &bar->previousButton, &bar->nextButton, &bar->saveButton,
                                          &bar->menuButton, &bar->nameLabel };
    ASSERT_EQ (bar->getNumChildComponents(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (bar->getChildComponent (i), expected[i]) << i;
        EXPECT_TRUE (expected[i]->isVisible()) << i;
    }

    EXPECT_EQ (bar->previousButton.getName(), "ArrowButton");
    EXPECT_EQ (bar->nextButton.getName(), "ArrowButton");
    EXPECT_EQ (bar->previousButton.direction, 0);
    EXPECT_EQ (bar->nextButton.direction, 1);
    EXPECT_EQ (bar->saveButton.getName(), "Button");
    EXPECT_EQ (bar->menuButton.getName(), "Button");
    EXPECT_EQ (bar->nameLabel.getName(), "Name");

    // Each of the four buttons carries a true component_cursor property.
    for (const auto* button : { static_cast<juce::Component*> (&bar->previousButton), static_cast<juce::Component*> (&bar->nextButton),
                                static_cast<juce::Component*> (&bar->saveButton), static_cast<juce::Component*> (&bar->menuButton) })
        EXPECT_TRUE (static_cast<bool> (button->getProperties()["component_cursor"])) << button->getName();
    // The label, unlike the buttons, has no cursor property at all.
    EXPECT_FALSE (bar->nameLabel.getProperties().contains ("component_cursor"));

    EXPECT_EQ (bar->nameLabel.getJustificationType(), juce::Justification::centred);
    EXPECT_FALSE (bar->nameLabel.isEditable());
    EXPECT_FALSE (bar->isOpaque());
    EXPECT_FLOAT_EQ (bar->uiScale, 1.0f);

    // The label shows the current preset at once.
    EXPECT_EQ (label(), "Brumo Startup Vocal");
}

TEST_F (PresetMenuTest, ListensToThePresetManagerExactlyWhileItExists)
{
    // The single listener is the fixture's bar.
    EXPECT_EQ (manager().listeners.size(), 1);

    // A second bar on the same manager registers itself too; each removes itself.
    {
        PresetMenu second (manager());
        EXPECT_EQ (manager().listeners.size(), 2);
    }
    EXPECT_EQ (manager().listeners.size(), 1);

    // Destroying the bar must remove its registration; the loadPreset below would otherwise call
    // into freed memory.
    bar.reset();
    EXPECT_EQ (manager().listeners.size(), 0);

    // Without a listener nothing refers to the destroyed bar.
    manager().loadPreset (manager().factoryPresets[3]);
}

//==============================================================================
TEST_F (PresetMenuTest, LaysOutItsChildrenAtEveryScale)
{
    // One layout case: bar size, scale, the expected bounds of each child, and the label font
    // height.
    struct Case
    {
        int width, height;
        float scale;
        juce::Rectangle<int> menu, save, next, previous, label;
        float fontHeight;
    };

    // The font height scales with the scale factor: 15 at 1.0, 15 × 1.5 = 22.5 and 15 × 0.66 =
    // 9.9. At the design size the menu button ends at 318 + 21 = 339, the right edge, and the
    // label runs from 30 to 251, short of the next arrow at 262. In the narrow case the arrow
    // widths shrink to 4 and the label width stops at 0 rather than going negative.
    const Case cases[] = {
        // 100 %: the bar at its design size
        { 339, 29, 1.0f, { 318, 4, 21, 21 }, { 291, 2, 24, 24 }, { 262, 5, 14, 17 }, { 6, 5, 14, 17 }, { 30, 2, 221, 27 }, 15.0f },
        // 150 %: the bar in a 1354 x 794 editor
        { 508, 44, 1.5f, { 477, 6, 33, 33 }, { 436, 4, 36, 36 }, { 393, 8, 20, 26 }, { 10, 8, 20, 26 }, { 45, 2, 330, 42 }, 22.5f },
        // 66 %: the bar in a 596 x 349 editor
        { 224, 19, 0.66f, { 210, 2, 14, 14 }, { 192, 1, 15, 15 }, { 173, 3, 9, 11 }, { 4, 3, 9, 11 }, { 20, 2, 146, 17 }, 9.9f },
        // Narrower than four heights: the label keeps no width
        { 100, 29, 1.0f, { 94, 4, 21, 21 }, { 86, 2, 24, 24 }, { 77, 5, 4, 17 }, { 2, 5, 4, 17 }, { 14, 2, 0, 27 }, 15.0f },
        // Nothing at all
        { 0, 0, 1.0f, {}, {}, {}, {}, { 1, 2, 0, 0 }, 15.0f },
    };

    // The cases run in sequence on the same bar, so each result must depend only on its own size
    // and scale.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        bar->uiScale = c.scale;
        bar->setSize (c.width, c.height);
        // Component::setSize does not call resized when the size is unchanged, and the first case
        // equals the size set in SetUp.
        bar->resized(); // also when the size did not change

        EXPECT_EQ (bar->menuButton.getBounds(), c.menu);
        EXPECT_EQ (bar->saveButton.getBounds(), c.save);
        EXPECT_EQ (bar->nextButton.getBounds(), c.next);
        EXPECT_EQ (bar->previousButton.getBounds(), c.previous);
        EXPECT_EQ (bar->nameLabel.getBounds(), c.label);
        EXPECT_FLOAT_EQ (bar->nameLabel.getFont().getHeight(), c.fontHeight);
    }
}

// Changing uiScale alone leaves the font as it is; only resized recomputes it from the scale held
// at that moment.
TEST_F (PresetMenuTest, TheLabelFontReadsTheScaleHeldAtLayoutTime)
{
    // The main editor writes the processor's scale after laying the bar out, so the
    // font follows a new scale only with the next layout.
    bar->setSize (508, 44);
    bar->uiScale = 1.5f;
    EXPECT_FLOAT_EQ (bar->nameLabel.getFont().getHeight(), 15.0f);
    bar->resized();
    EXPECT_FLOAT_EQ (bar->nameLabel.getFont().getHeight(), 22.5f);
}

//==============================================================================
TEST_F (PresetMenuTest, TheLabelMirrorsTheParameterTreesName)
{
    // hasName false leaves the property out entirely, which differs from an empty name.
    struct Case
    {
        const char* what;
        bool hasName;
        const char* name;
        const char* expected;
    };
    // An empty name shows as empty, while a missing name shows "Factory".
    const Case cases[] = {
        { "a named preset", true, "Warm Lead", "Warm Lead" },
        { "an empty name", true, "", "" },
        { "no name at all", false, "", "Factory" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree preset ("AureloValueTree");
        if (c.hasName)
            preset.setProperty ("name", c.name, nullptr);
        // The label is checked right after the load, so the manager's notification must reach the
        // bar synchronously.
        manager().loadPreset (preset);
        EXPECT_EQ (label(), c.expected);
    }

    // A save names the tree after the file, and the label follows.
    manager().savePreset (folder.getChildFile ("Saved Take.aurelo_preset"));
    // The tree takes the file name without its extension: "Saved Take.aurelo_preset" becomes
    // "Saved Take".
    EXPECT_EQ (label(), "Saved Take");
}

//==============================================================================
TEST_F (PresetMenuTest, TheBrowserMenuHoldsTheWholeFactorySetInItsFixedOrder)
{
    // Each call builds a fresh menu from the manager's lists as they are at that moment.
    const auto menu = bar->createPresetBrowserMenu();
    const auto root = itemsOf (menu);

    // The start preset comes first, then the factory groups, then User.
    const juce::StringArray rootTexts { "Brumo Startup Vocal", "Brumo", "Zolvane", "Silvaret", "Stream & Video", "Music Styles", "User" };
    ASSERT_EQ (textsOf (menu), rootTexts);

    // The start preset is a plain item; every entry after it opens a submenu.
    EXPECT_EQ (root[0]->subMenu, nullptr);
    for (std::size_t i = 1; i < root.size(); ++i)
        EXPECT_NE (root[i]->subMenu, nullptr) << root[i]->text;

    // group, category ("" for presets directly in the group's submenu), item count
    struct Expected
    {
        const char* group;
        const char* category;
        int count;
    };
    // The counts add up to 10 + 2 + 4 + 4 + 8 + 9 + 5 + 5 + 6 + 4 + 6 + 4 = 67, and with the start
    // preset that makes 68.
    const Expected expected[] = {
        { "Brumo", "Lead", 10 },          { "Brumo", "Backs", 2 },
        { "Brumo", "Adlibs", 4 },         { "Brumo", "FXs", 4 },
        { "Zolvane", "", 8 },             { "Silvaret", "", 9 },
        { "Stream & Video", "", 5 },      { "Music Styles", "Dub & Reggae", 5 },
        { "Music Styles", "EDM & Electronic", 6 }, { "Music Styles", "Pop", 4 },
        { "Music Styles", "Rap & RnB", 6 }, { "Music Styles", "Rock & Metal", 4 },
    };

    // The factory presets of one group and category in table order, straight from the list.
    const auto factoryNames = [this] (const juce::String& group, const juce::String& category) {
        // Filters the factory list by artist and category in list order, so the menu must keep the
        // list's order within each submenu.
        juce::StringArray names;
        for (const auto& p : manager().factoryPresets)
            if (p["artist"].toString() == group && p["category"].toString() == category)
                names.add (p["name"].toString());
        return names;
    };

    // Starts at 1 to count the start preset at the top of the menu.
    int total = 1;
    for (const auto& e : expected)
    {
        SCOPED_TRACE (juce::String (e.group) + " / " + e.category);
        const auto* group = findItem (menu, e.group);
        ASSERT_NE (group, nullptr);
        ASSERT_NE (group->subMenu, nullptr);
        EXPECT_TRUE (group->isEnabled);

        const juce::PopupMenu* list = group->subMenu.get();
        // An empty category means the presets sit directly in the group's submenu.
        if (juce::String (e.category).isNotEmpty())
        {
            const auto* category = findItem (*group->subMenu, e.category);
            ASSERT_NE (category, nullptr);
            ASSERT_NE (category->subMenu, nullptr);
            EXPECT_TRUE (category->isEnabled);
            list = category->subMenu.get();
        }

        const auto names = textsOf (*list);
        EXPECT_EQ (names.size(), e.count);
        EXPECT_EQ (names, factoryNames (e.group, e.category));

        // Every preset entry is an enabled, unticked leaf with an action.
        for (auto* item : itemsOf (*list))
        {
            EXPECT_TRUE (item->isEnabled);
            EXPECT_FALSE (item->isTicked);
            EXPECT_EQ (item->subMenu, nullptr);
            EXPECT_TRUE (item->action != nullptr);
        }
        total += names.size();
    }
    // 68 is also the length of the display list used by the stepping tests below.
    EXPECT_EQ (total, 68);

    // The category submenus in their fixed orders.
    EXPECT_EQ (textsOf (*findItem (menu, "Brumo")->subMenu), juce::StringArray ({ "Lead", "Backs", "Adlibs", "FXs" }));
    EXPECT_EQ (textsOf (*findItem (menu, "Music Styles")->subMenu),
               juce::StringArray ({ "Dub & Reggae", "EDM & Electronic", "Pop", "Rap & RnB", "Rock & Metal" }));
}

TEST_F (PresetMenuTest, TheUserSubmenuIsDisabledUntilTheFolderHoldsAPreset)
{
    {
        const auto menu = bar->createPresetBrowserMenu();
        const auto* user = findItem (menu, "User");
        ASSERT_NE (user, nullptr);
        ASSERT_NE (user->subMenu, nullptr);
        // With an empty folder, User has no items and is disabled, although its submenu exists.
        EXPECT_EQ (user->subMenu->getNumItems(), 0);
        EXPECT_FALSE (user->isEnabled);
    }

    // Saving applies the file name, writes the file and rescans.
    manager().savePreset (folder.getChildFile ("My Vocal.aurelo_preset"));

    // The menu from before the save is a snapshot, so a new one is built to see the rescan.
    const auto menu = bar->createPresetBrowserMenu();
    const auto* user = findItem (menu, "User");
    ASSERT_NE (user, nullptr);
    EXPECT_TRUE (user->isEnabled);
    EXPECT_EQ (textsOf (*user->subMenu), juce::StringArray ({ "My Vocal" }));

    // The saved preset does not appear among the factory groups, although it carries
    // the start preset's artist.
    int named = 0;
    // With recursion on, the iterator walks every submenu. A count of 1 shows the saved preset
    // appears only under User.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        named += it.getItem().text == "My Vocal" ? 1 : 0;
    EXPECT_EQ (named, 1);
}

TEST_F (PresetMenuTest, ABrowserItemAppliesItsPresetAndTheLabelFollows)
{
    // Rescanning after the write gives User exactly one item.
    writeUserPreset ("mine.aurelo_preset", "Mine");
    manager().rescanPresets();

    const auto menu = bar->createPresetBrowserMenu();
    auto* pop = findItem (*findItem (menu, "Music Styles")->subMenu, "Pop");
    ASSERT_NE (pop, nullptr);
    // Picks the second preset of Pop, so the result is not just the first entry of a list.
    auto* item = itemsOf (*pop->subMenu)[1];
    const auto name = item->text;

    item->action();
    EXPECT_EQ (state()["name"].toString(), name);
    EXPECT_EQ (state()["category"].toString(), "Pop");
    EXPECT_EQ (label(), name);
    // The current index is the preset's position in the display list, which is found here by name.
    EXPECT_EQ (manager().currentPresetIndex, namesOf (manager().presets).indexOf (name));

    auto* mine = itemsOf (*findItem (menu, "User")->subMenu)[0];
    mine->action();
    EXPECT_EQ (label(), "Mine");
    EXPECT_FALSE (state().hasProperty ("category"));
    // User presets follow the 68 factory entries in the display list, so the only user preset sits
    // at index 68.
    EXPECT_EQ (manager().currentPresetIndex, 68);

    // The start preset at the top of the menu.
    itemsOf (menu)[0]->action();
    EXPECT_EQ (label(), "Brumo Startup Vocal");
    EXPECT_EQ (manager().currentPresetIndex, 0);
}

// A preset file without a name property still gets an item, with empty text.
TEST_F (PresetMenuTest, AnItemForAPresetWithoutANameIsEmptyAndStillApplies)
{
    // A user file whose root has no name.
    juce::ValueTree preset ("AureloValueTree");
    juce::ValueTree child ("PARAM");
    child.setProperty ("id", "main", nullptr);
    child.setProperty ("value", 0.125, nullptr);
    preset.appendChild (child, nullptr);
    ASSERT_TRUE (PresetManager::writePresetFile (preset, folder.getChildFile ("nameless.aurelo_preset")));
    manager().rescanPresets();

    const auto menu = bar->createPresetBrowserMenu();
    const auto users = itemsOf (*findItem (menu, "User")->subMenu);
    ASSERT_EQ (users.size(), 1u);
    EXPECT_EQ (users[0]->text, "");
    EXPECT_TRUE (users[0]->isEnabled);

    users[0]->action();
    // The label falls back to "Factory" as for any unnamed tree. The parameter check shows the
    // action still applied the values: convertFrom0to1 maps the normalised value back to 0.125.
    EXPECT_EQ (label(), "Factory");
    auto* mainKnob = processor->valueTreeState.getParameter ("main");
    EXPECT_NEAR (mainKnob->convertFrom0to1 (mainKnob->getValue()), 0.125f, 1.0e-6f);
}

//==============================================================================
TEST_F (PresetMenuTest, TheSettingsMenuListsItsItemsInOrder)
{
    // The argument is the scale to tick; with 1.0 only the "100 %" item could be ticked.
    const auto menu = bar->createSettingsMenu (1.0f);
    EXPECT_EQ (textsOf (menu), juce::StringArray ({ "Load preset", "Open preset folder", "Rescan preset folder", "---", "UI scale",
                                                    "---", "Open manual", "Visit Website" }));

    for (auto* item : itemsOf (menu))
    {
        if (item->isSeparator)
            continue;
        EXPECT_TRUE (item->isEnabled) << item->text;
        EXPECT_FALSE (item->isTicked) << item->text;
        // UI scale opens a submenu; every other entry runs an action.
        if (item->text == "UI scale")
            EXPECT_NE (item->subMenu, nullptr);
        else
            EXPECT_TRUE (item->action != nullptr) << item->text;
    }

    EXPECT_EQ (textsOf (*findItem (menu, "UI scale")->subMenu),
               juce::StringArray ({ "66 %", "80 %", "90 %", "100 %", "110 %", "125 %", "150 %" }));
}

TEST_F (PresetMenuTest, TheScaleItemMatchingTheScaleExactlyIsTheOnlyTick)
{
    // A scale ticks only on exact float equality. nextafter gives the next float above 1.25f, and
    // 0.66 + 1e-7 converts to a float next to 0.66f but not equal to it, so neither ticks
    // anything.
    const std::pair<float, const char*> cases[] = {
        { 0.66f, "66 %" }, { 0.8f, "80 %" }, { 0.9f, "90 %" }, { 1.0f, "100 %" },
        { 1.1f, "110 %" }, { 1.25f, "125 %" }, { 1.5f, "150 %" },
        // not in the list, or only nearly: nothing ticked
        { 1.2f, nullptr }, { 0.75f, nullptr }, { std::nextafter (1.25f, 2.0f), nullptr },
        { static_cast<float> (0.66 + 1.0e-7), nullptr },
    };

    for (const auto& [scale, ticked] : cases)
    {
        SCOPED_TRACE (scale);
        // A new menu is built for each scale, since the ticks are fixed when the menu is created.
        const auto menu = bar->createSettingsMenu (scale);
        juce::StringArray tickedTexts;
        for (auto* item : itemsOf (*findItem (menu, "UI scale")->subMenu))
        {
            EXPECT_TRUE (item->isEnabled);
            if (item->isTicked)
                tickedTexts.add (item->text);
        }

        if (ticked != nullptr)
            EXPECT_EQ (tickedTexts, juce::StringArray (ticked));
        else
            EXPECT_TRUE (tickedTexts.isEmpty()) << tickedTexts.joinIntoString (", ");
    }
}

TEST_F (PresetMenuTest, ChoosingAScaleStoresItAndSendsOneChangeMessage)
{
    ChangeCounter counter;
    // The bar is a change broadcaster; the counter registers on it directly.
    bar->addChangeListener (&counter);

    auto menu = bar->createSettingsMenu (bar->uiScale);
    // Running the item's action stands in for a user choosing it from the open menu.
    findItem (*findItem (menu, "UI scale")->subMenu, "150 %")->action();

    EXPECT_FLOAT_EQ (bar->uiScale, 1.5f);
    // The scale is stored at once, but the change message is posted, so nothing arrives before the
    // loop runs.
    EXPECT_EQ (counter.count, 0) << "the message arrives through the message queue";
    dispatchPending();
    EXPECT_EQ (counter.count, 1);

    // The next menu ticks the chosen scale; choosing 66 % sends another message.
    menu = bar->createSettingsMenu (bar->uiScale);
    EXPECT_TRUE (findItem (*findItem (menu, "UI scale")->subMenu, "150 %")->isTicked);
    findItem (*findItem (menu, "UI scale")->subMenu, "66 %")->action();
    dispatchPending();
    EXPECT_EQ (counter.count, 2);
    // Exact comparison holds because the stored value is the item's own literal.
    EXPECT_EQ (bar->uiScale, 0.66f);

    bar->removeChangeListener (&counter);
}

TEST_F (PresetMenuTest, RescanningFromTheSettingsMenuReadsTheFolderAgain)
{
    writeUserPreset ("late.aurelo_preset", "Late Arrival");
    // Writing a file alone leaves userPresets untouched until a rescan.
    EXPECT_TRUE (manager().userPresets.empty());

    const auto menu = bar->createSettingsMenu (1.0f);
    findItem (menu, "Rescan preset folder")->action();

    EXPECT_EQ (namesOf (manager().userPresets), juce::StringArray ({ "Late Arrival" }));
    // 68 factory presets plus the one user preset.
    EXPECT_EQ (manager().presets.size(), 69u);
}

// Completes once the processor's editor holds the main editor with its preset bar.
TEST_F (PresetMenuTest, ChoosingAScaleResizesThePluginEditor)
{
    // The caller owns the editor that createEditor returns.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    ASSERT_NE (editor, nullptr);

    // Held in a std::function so the lambda can call itself; it returns the first PresetMenu in a
    // depth-first walk.
    std::function<PresetMenu*(juce::Component&)> findBar = [&findBar] (juce::Component& c) -> PresetMenu* {
        if (auto* found = dynamic_cast<PresetMenu*> (&c))
            return found;
        for (auto* child : c.getChildren())
            if (auto* found = findBar (*child))
                return found;
        return nullptr;
    };

    auto* editorBar = findBar (*editor);
    if (editorBar == nullptr)
    {
        editor.reset();
        GTEST_SKIP() << "the plug-in editor holds no preset bar yet";
    }

    // The editor opens at its size for scale 1; 150 % makes it 1354 x 794.
    EXPECT_EQ (editor->getWidth(), 903);
    EXPECT_EQ (editor->getHeight(), 529);

    const auto menu = editorBar->createSettingsMenu (editorBar->uiScale);
    findItem (*findItem (menu, "UI scale")->subMenu, "150 %")->action();

    // The resize happens through the message loop, so the test waits until the width changes.
    EXPECT_TRUE (dispatchUntil ([&] { return editor->getWidth() != 903; }));
    EXPECT_EQ (editor->getWidth(), 1354);
    EXPECT_EQ (editor->getHeight(), 794);
    EXPECT_FLOAT_EQ (processor->uiScale, 1.5f);
    EXPECT_FLOAT_EQ (editorBar->uiScale, 1.5f);
    // 832 + 508 = 1340, which leaves the bar 14 pixels from the right edge of the 1354-wide
    // editor, and 14 from the top.
    EXPECT_EQ (editorBar->getBounds(), juce::Rectangle<int> (832, 14, 508, 44));
    // The font reaches 22.5 only if the bar was laid out again after the scale was stored.
    EXPECT_FLOAT_EQ (editorBar->nameLabel.getFont().getHeight(), 22.5f);

    editor.reset();
}

//==============================================================================
TEST_F (PresetMenuTest, StepsWrapAroundTheDisplayList)
{
    const auto size = static_cast<juce::int64> (manager().presets.size());
    // Without user presets the display list is exactly the factory list.
    ASSERT_EQ (size, 68);
    const auto names = namesOf (manager().presets);

    struct Case
    {
        const char* what;
        juce::int64 startIndex;
        bool forward;
        juce::int64 expected;
    };
    // Stepping wraps at both ends: next on index 67 goes to 0, and previous on 0 goes to 67.
    const Case cases[] = {
        { "next from the start", 0, true, 1 },
        { "next on the last entry", size - 1, true, 0 },
        { "previous on the first entry", 0, false, size - 1 },
        { "previous in the middle", 40, false, 39 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Loading an entry of the display list sets the current index to its position, which the
        // ASSERT confirms before each step.
        manager().loadPreset (manager().presets[static_cast<std::size_t> (c.startIndex)]);
        ASSERT_EQ (manager().currentPresetIndex, c.startIndex);

        auto& button = c.forward ? bar->nextButton : bar->previousButton;
        // Calls the click handler directly, so no mouse or display is needed.
        button.onClick();

        EXPECT_EQ (manager().currentPresetIndex, c.expected);
        EXPECT_EQ (state()["name"].toString(), names[static_cast<int> (c.expected)]);
        EXPECT_EQ (label(), names[static_cast<int> (c.expected)]);
    }
}

TEST_F (PresetMenuTest, StepsFromAnIndexLeftBeyondAShortenedList)
{
    const auto first = writeUserPreset ("a.aurelo_preset", "User A");
    const auto second = writeUserPreset ("b.aurelo_preset", "User B");
    manager().rescanPresets();
    // 68 factory entries plus the two user files.
    ASSERT_EQ (manager().presets.size(), 70u);

    manager().loadPreset (manager().presets.back());
    ASSERT_EQ (manager().currentPresetIndex, 69);

    // The user deletes the files and rescans: the index now lies beyond the end.
    first.deleteFile();
    second.deleteFile();
    findItem (bar->createSettingsMenu (1.0f), "Rescan preset folder")->action();
    ASSERT_EQ (manager().presets.size(), 68u);
    // The rescan shortens the list to 68 but leaves the index at 69, past the end.
    ASSERT_EQ (manager().currentPresetIndex, 69);
    // The label still shows the last loaded preset, because a rescan does not load anything.
    EXPECT_EQ (label(), "User B") << "a rescan leaves the current preset alone";

    // Previous from 69 lands on 67, the last entry that exists, and does not go to 68.
    bar->previousButton.onClick();
    EXPECT_EQ (manager().currentPresetIndex, 67);
    EXPECT_EQ (label(), manager().presets.back()["name"].toString());

    // The index is set back by hand, because the previous step moved it.
    manager().currentPresetIndex = 69;
    bar->nextButton.onClick();
    // Next from past the end wraps to 0.
    EXPECT_EQ (manager().currentPresetIndex, 0);
    EXPECT_EQ (label(), "Brumo Startup Vocal");
}

TEST_F (PresetMenuTest, SteppingFromAUserPresetNamedLikeAFactoryPresetContinuesFromTheFactoryOne)
{
    // Index 5 is a factory entry, since factory presets lead the display list.
    const auto factoryName = manager().presets[5]["name"].toString();
    writeUserPreset ("copy.aurelo_preset", factoryName);
    manager().rescanPresets();
    ASSERT_EQ (manager().presets.size(), 69u);

    manager().loadPreset (manager().userPresets.front());
    // The index is found by name, and the first match is the factory entry at 5, not the user copy
    // at 68.
    EXPECT_EQ (manager().currentPresetIndex, 5);
    EXPECT_EQ (label(), factoryName);

    bar->nextButton.onClick();
    // So stepping continues from the factory position: next gives 6, and previous (below) gives 4.
    EXPECT_EQ (manager().currentPresetIndex, 6);
    EXPECT_EQ (label(), manager().presets[6]["name"].toString());

    manager().loadPreset (manager().userPresets.front());
    bar->previousButton.onClick();
    EXPECT_EQ (manager().currentPresetIndex, 4);
}

//==============================================================================
namespace
{
// Channels of two colours differ by at most the tolerance (translucent pixels pass
// through premultiplied storage).
::testing::AssertionResult closeColours (juce::Colour actual, juce::Colour expected, int tolerance = 0)
{
    // Absolute difference of one channel, taken in int so the uint8 values cannot wrap.
    const auto diff = [] (juce::uint8 a, juce::uint8 b) { return std::abs (static_cast<int> (a) - static_cast<int> (b)); };
    // All four channels, alpha included, must lie within the tolerance.
    if (diff (actual.getAlpha(), expected.getAlpha()) <= tolerance && diff (actual.getRed(), expected.getRed()) <= tolerance
        && diff (actual.getGreen(), expected.getGreen()) <= tolerance && diff (actual.getBlue(), expected.getBlue()) <= tolerance)
        return ::testing::AssertionSuccess();

    // The failure message shows both colours in hex.
    return ::testing::AssertionFailure() << "0x" << actual.toString() << " instead of 0x" << expected.toString();
}

// Renders the button in one state and then restores the normal state, so later renders start from
// normal.
juce::Image renderIn (juce::Button& button, juce::Button::ButtonState state)
{
    button.setState (state);
    auto image = render (button);
    button.setState (juce::Button::buttonNormal);
    return image;
}

// A black frame around a white square, in the save icon's view box.
std::unique_ptr<juce::Drawable> standInIcon()
{
    // The 66 x 65 view box makes the drawable scale to fit the button's icon area, keeping its
    // aspect ratio.
    const char* svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 66 65">)"
                      R"(<path d="M0 0H66V65H0Z"/><path fill="#ffffff" d="M20 20H46V45H20Z"/></svg>)";
    return juce::Drawable::createFromImageData (svg, std::strlen (svg));
}
} // namespace

TEST (PresetMenuArrowButton, FillsItsTriangleInAmberAndDarkerWhilePressed)
{
    for (const int direction : { 0, 1 })
    {
        SCOPED_TRACE (direction);
        // Direction 1 points right and 0 points left, as the tip positions below show.
        PresetMenu::ArrowButton arrow (direction);
        arrow.setSize (28, 34);

        const auto normal = renderIn (arrow, juce::Button::buttonNormal);
        const auto hovered = renderIn (arrow, juce::Button::buttonOver);
        const auto pressed = renderIn (arrow, juce::Button::buttonDown);

        // (14, 17) is the centre of the 28 x 34 button. Hover keeps the normal amber; only the
        // pressed state darkens it.
        EXPECT_TRUE (closeColours (normal.getPixelAt (14, 17), juce::Colour (0xffffaf06)));
        EXPECT_TRUE (closeColours (hovered.getPixelAt (14, 17), juce::Colour (0xffffaf06)));
        EXPECT_TRUE (closeColours (pressed.getPixelAt (14, 17), juce::Colour (0xffd49104)));

        // The tip in the middle of one edge, the base along the other.
        const int tipX = direction == 1 ? 24 : 3;
        const int baseX = direction == 1 ? 1 : 26;
        EXPECT_EQ (normal.getPixelAt (tipX, 17).getAlpha(), 255);
        EXPECT_EQ (normal.getPixelAt (tipX, 2).getAlpha(), 0);
        EXPECT_EQ (normal.getPixelAt (tipX, 31).getAlpha(), 0);
        EXPECT_EQ (normal.getPixelAt (baseX, 2).getAlpha(), 255);
        EXPECT_EQ (normal.getPixelAt (baseX, 31).getAlpha(), 255);
    }
}

TEST (PresetMenuArrowButton, TheArrowPathStartsAtItsTip)
{
    // The area spans x 2 to 12 and y 4 to 24, so mid-height is 14. The right arrow's tip is (12,
    // 14) and its base runs along x = 2.
    const juce::Rectangle<float> area (2.0f, 4.0f, 10.0f, 20.0f);
    for (const auto& [direction, tip, top, bottom] :
         { std::make_tuple (1, juce::Point<float> (12.0f, 14.0f), juce::Point<float> (2.0f, 4.0f), juce::Point<float> (2.0f, 24.0f)),
           std::make_tuple (0, juce::Point<float> (2.0f, 14.0f), juce::Point<float> (12.0f, 4.0f), juce::Point<float> (12.0f, 24.0f)) })
    {
        const auto path = PresetMenu::ArrowButton::makeArrowPath (area, direction);
        juce::Path::Iterator it (path);
        std::vector<juce::Point<float>> points;
        std::vector<juce::Path::Iterator::PathElementType> kinds;
        while (it.next())
        {
            kinds.push_back (it.elementType);
            points.emplace_back (it.x1, it.y1);
        }
        // Four elements: a move to the tip, two lines to the base corners, and the close.
        ASSERT_EQ (kinds.size(), 4u);
        EXPECT_EQ (kinds[0], juce::Path::Iterator::startNewSubPath);
        EXPECT_EQ (points[0], tip);
        EXPECT_EQ (points[1], top);
        EXPECT_EQ (points[2], bottom);
        EXPECT_EQ (kinds[3], juce::Path::Iterator::closePath);
    }
}

TEST (PresetMenuIconButton, RecoloursBlackOnlyInAmberAndDarkerWhilePressed)
{
    IconButton button (standInIcon());
    // An IconButton takes the name "Button", as the bar's save and menu buttons show.
    EXPECT_EQ (button.getName(), "Button");
    button.setSize (24, 24);

    const auto normal = renderIn (button, juce::Button::buttonNormal);
    const auto hovered = renderIn (button, juce::Button::buttonOver);
    const auto pressed = renderIn (button, juce::Button::buttonDown);

    // The icon fills (2, 2, 20, 20), centred: its black frame is about 6 pixels wide.
    EXPECT_TRUE (closeColours (normal.getPixelAt (4, 12), juce::Colour (0x66ffaf06), 2));
    // Black parts of the icon are drawn in translucent amber with alpha 0x66. The tolerance of 2
    // absorbs rounding through premultiplied storage.
    EXPECT_TRUE (closeColours (hovered.getPixelAt (4, 12), juce::Colour (0x66ffaf06), 2));
    EXPECT_TRUE (closeColours (pressed.getPixelAt (4, 12), juce::Colour (0x66b67d04), 2));

    // Other colours stay as drawn; the margin stays empty.
    EXPECT_TRUE (closeColours (normal.getPixelAt (12, 12), juce::Colours::white));
    // White stays white in every state, pressed included.
    EXPECT_TRUE (closeColours (pressed.getPixelAt (12, 12), juce::Colours::white));
    // These points lie in the 2-pixel margin around the 20 x 20 icon area, so they stay fully
    // transparent.
    for (const auto& p : { juce::Point<int> (0, 0), juce::Point<int> (23, 12), juce::Point<int> (12, 1), juce::Point<int> (12, 22) })
        EXPECT_EQ (normal.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();
}

TEST (PresetMenuIconButton, WithoutAnIconItDrawsNothing)
{
    // A null drawable is accepted, and rendering even in the pressed state leaves every pixel
    // transparent.
    IconButton button (nullptr);
    button.setSize (24, 24);
    const auto image = renderIn (button, juce::Button::buttonDown);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
}

TEST_F (PresetMenuTest, TheIconsAreTheEmbeddedArtworkInTranslucentAmber)
{
    // The size is set again so the icons are laid out at the design size.
    bar->setSize (339, 29);
    for (auto* button : { &bar->saveButton, &bar->menuButton })
    {
        // Both buttons carry separate drawables for the normal and pressed states.
        ASSERT_NE (button->normalDrawable, nullptr);
        ASSERT_NE (button->downDrawable, nullptr);

        for (const auto& [state, expected] : { std::make_pair (juce::Button::buttonNormal, juce::Colour (0x66ffaf06)),
                                               std::make_pair (juce::Button::buttonDown, juce::Colour (0x66b67d04)) })
        {
            // Every drawn pixel is the icon colour at some coverage; the most
            // opaque ones are the colour itself.
            const auto image = renderIn (*button, state);
            int drawn = 0;
            juce::uint8 mostOpaque = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                {
                    const auto pixel = image.getPixelAt (x, y);
                    if (pixel.getAlpha() == 0)
                        continue;
                    ++drawn;
                    mostOpaque = std::max (mostOpaque, pixel.getAlpha());
                    // Only pixels at least as opaque as the icon colour are compared; antialiased
                    // edge pixels have partial coverage and lower alpha.
                    if (pixel.getAlpha() >= expected.getAlpha())
                    {
                        EXPECT_TRUE (closeColours (pixel, expected, 2)) << x << ", " << y;
                    }
                }

            // Requiring more than 40 drawn pixels keeps a blank image from passing.
            EXPECT_GT (drawn, 40);
            // The most opaque pixel has exactly the icon colour's alpha, so nothing is drawn more
            // opaque than the translucent amber.
            EXPECT_EQ (mostOpaque, expected.getAlpha());
        }
    }
}

//==============================================================================
namespace
{
// Presses and releases the mouse on a desktop window holding the bar, as the
// platform would, and reports whether a menu was open while the press ran.
struct Presser
{
    // Adding the component to the desktop with no style flags gives it a peer, which mouse events
    // need.
    explicit Presser (juce::Component& c) : component (c)
    {
        component.addToDesktop (0);
        component.setVisible (true);
    }

    // Removes the window so the bar can be destroyed with no peer left.
    ~Presser() { component.removeFromDesktop(); }

    bool press (juce::Point<float> position, juce::ModifierKeys buttons)
    {
        // Without a peer no event can be delivered, and the press counts as opening nothing.
        auto* peer = component.getPeer();
        if (peer == nullptr)
            return false;

        // Runs inside the menu's modal loop if one opens, else afterwards.
        bool menuWasOpen = false;
        // Queued before the press. If the press opens a modal menu, the menu's loop runs this
        // callback, which dismisses the menu and records true. Otherwise it runs later in
        // dispatchPending, where no menu is active and it records false.
        juce::MessageManager::callAsync ([&menuWasOpen] { menuWasOpen = juce::PopupMenu::dismissAllActiveMenus(); });

        // The release follows the press 10 ms later, as a pair from the platform would.
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, buttons,
                                juce::MouseInputSource::defaultPressure, 0.0f, time);
        // The release carries no buttons, which ends the click.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, 0.0f, time + 10);
        // Delivers the queued callback when no modal loop ran it.
        dispatchPending();
        return menuWasOpen;
    }

    juce::Component& component;
};
} // namespace

// Menus need a display, so this part runs in a child process of the test run on a
// virtual X server of its own; the parent starts both (see below).
TEST_F (PresetMenuTest, DISABLED_OnADisplayAPressOnTheNameOpensTheBrowserAndAPressOnTheBarNothing)
{
    // Fails early when the process was started without a usable display.
    ASSERT_FALSE (juce::Desktop::getInstance().getDisplays().displays.isEmpty()) << "no display";

    // The framework unloads the X libraries at exit, after which the leak checker can
    // no longer see what their own static data still refers to; keep them loaded.
    for (const auto* library : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1", "libXrender.so.1",
                                 "libXrandr.so.2" })
        dlopen (library, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);

    // The bar is at its fixture size of 339 x 29, so the press positions below use the design
    // layout.
    Presser presser (*bar);
    ASSERT_NE (bar->getPeer(), nullptr);

    // Both a left and a right press on the name open the browser.
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    // The label spans x 30 to 251 and y 2 to 29. So (25, 15) lies between the previous arrow and
    // the label, (140, 0.5) lies above the label, and (280, 15) lies between the next arrow (262
    // to 276) and the save icon (291).
    EXPECT_TRUE (presser.press ({ 140.0f, 15.0f }, right)) << "right press on the name";
    EXPECT_TRUE (presser.press ({ 40.0f, 10.0f }, left)) << "left press on the name";
    EXPECT_FALSE (presser.press ({ 25.0f, 15.0f }, left)) << "between the arrow and the name";
    EXPECT_FALSE (presser.press ({ 140.0f, 0.5f }, right)) << "above the name";
    EXPECT_FALSE (presser.press ({ 280.0f, 15.0f }, left)) << "between the arrow and the save icon";

    // The arrow steps rather than opening anything; the three-bar icon opens the
    // settings menu when it is released.
    EXPECT_FALSE (presser.press ({ 268.0f, 13.0f }, left));
    // (268, 13) hits the next arrow, which steps from the start preset to index 1.
    EXPECT_EQ (manager().currentPresetIndex, 1);
    // (328, 14) hits the menu button (318 to 339).
    EXPECT_TRUE (presser.press ({ 328.0f, 14.0f }, left)) << "the settings icon";
    // The settings menu was dismissed without a choice, so the scale stays unchanged.
    EXPECT_FLOAT_EQ (bar->uiScale, 1.0f);
}

namespace
{
// Splits PATH on colons and returns the full path of the first folder's matching file, or an empty
// string when none exists.
juce::String findProgram (const juce::String& name)
{
    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (const auto candidate = juce::File (folder).getChildFile (name); candidate.existsAsFile())
            return candidate.getFullPathName();
    return {};
}

} // namespace

TEST (PresetMenuOnADisplay, APressOnTheNameOpensTheBrowserAndAPressOnTheBarNothing)
{
    if (! aurelo::test::VirtualDisplay::serverInstalled() || findProgram ("xprop").isEmpty())
        GTEST_SKIP() << "Xvfb or xprop is not installed: the menus cannot be opened without a display";

    // The virtual server runs for as long as this object lives, which covers the child's whole
    // run.
    aurelo::test::VirtualDisplay display (1280, 800);
    // On failure, reason() reports why.
    ASSERT_TRUE (display.internAtoms ({ "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_STATE",
                                        "WM_CHANGE_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" }))
        << display.reason();

    // The child is this same test executable.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    // The child runs just the one test, whatever sharding or output the parent was given.
    juce::ChildProcess child;
    // env -u removes the parent's gtest variables, so sharding or an output file cannot affect the
    // child, and sets DISPLAY to the virtual server. The disabled test runs only with
    // --gtest_also_run_disabled_tests and a filter that selects it.
    ASSERT_TRUE (child.start (juce::StringArray { "env", "-u", "GTEST_OUTPUT", "-u", "GTEST_FILTER", "-u", "GTEST_TOTAL_SHARDS",
                                                  "-u", "GTEST_SHARD_INDEX", "DISPLAY=" + juce::String (display.name()), self,
                                                  "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=PresetMenuTest.DISABLED_OnADisplay*" }));

    // A menu that never closed would hold the child in its modal loop.
    const bool finished = child.waitForProcessToFinish (60000);
    // A child stuck past the timeout is killed so the parent can still report its output.
    if (! finished)
        child.kill();
    // Reads the output in both cases, to show in any failure message.
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (finished) << "the child did not finish: " << output;

    EXPECT_EQ (child.getExitCode(), 0u) << output;
    // Checking for one passed test makes sure the filter actually ran the test; a filter that
    // matched nothing would also exit with 0.
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}

//==============================================================================
namespace
{
// The bar over a plain burgundy ground like the editor's, as a host would show it.
juce::Image renderOnGround (PresetMenu& bar)
{
    // The image starts cleared, so everything in it comes from the fill and the bar.
    juce::Image image (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff2e0709));
    // Paints the bar with all its children over the ground, ignoring the bar's own alpha level.
    bar.paintEntireComponent (g, true);
    return image;
}
} // namespace

// Drawn with the framework's default look and with the editor's (the Lexend typeface).
TEST_F (PresetMenuTest, RendersTheNameAndControlsAtEveryScale)
{
    // Set AURELO_SNAPSHOT_DIR to keep the pictures.
    const auto snapshotFolder = juce::SystemStats::getEnvironmentVariable ("AURELO_SNAPSHOT_DIR", {});

    // Loads a factory preset so the label has a name to draw.
    manager().loadPreset (manager().presets[12]);
    const auto ground = juce::Colour (0xff2e0709);

    for (const bool editorLook : { false, true })
    {
        // The editor's look exists before its children, as in the editor.
        std::unique_ptr<brumo::LookAndFeel> look;
        // The look is declared before the bar, so it is destroyed after the bar that uses it.
        if (editorLook)
            look = std::make_unique<brumo::LookAndFeel>();

        auto subject = std::make_unique<PresetMenu> (manager());
        if (look != nullptr)
            subject->setLookAndFeel (look.get());

        for (const auto& [scale, width, height] : { std::make_tuple (0.66f, 224, 19), std::make_tuple (1.0f, 339, 29),
                                                    std::make_tuple (1.5f, 508, 44) })
        {
            SCOPED_TRACE (juce::String (scale) + (editorLook ? " editor look" : " default look"));
            // The scale is set before the layout, since the label font reads it at layout time.
            subject->uiScale = scale;
            subject->setSize (width, height);
            subject->resized();
            const auto image = renderOnGround (*subject);

            if (snapshotFolder.isNotEmpty())
            {
                // For example, scale 0.66 with the default look gives "preset-bar-66-default.png".
                const auto file = juce::File (snapshotFolder)
                                      .getChildFile ("preset-bar-" + juce::String (juce::roundToInt (scale * 100))
                                                     + (editorLook ? "-editor" : "-default") + ".png");
                // FileOutputStream appends to an existing file, so an old picture is deleted
                // first.
                file.deleteFile();
                juce::FileOutputStream stream (file);
                ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
            }

            // Both arrows in amber at their centres.
            for (const auto* arrow : { &subject->previousButton, &subject->nextButton })
                EXPECT_TRUE (closeColours (image.getPixelAt (arrow->getBounds().getCentreX(), arrow->getBounds().getCentreY()),
                                           juce::Colour (0xffffaf06), 1));

            // The name is drawn inside the label, centred; the ground shows around it.
            const auto labelArea = subject->nameLabel.getBounds();
            // Bounding box of pixels inside the label that are clearly brighter than the ground,
            // which are taken to be the text's ink.
            juce::Rectangle<int> inked;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (labelArea.contains (x, y) && image.getPixelAt (x, y).getBrightness() > ground.getBrightness() + 0.3f)
                        inked = inked.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : inked.getUnion ({ x, y, 1, 1 });

            ASSERT_FALSE (inked.isEmpty());
            // The text must be centred within 2 pixels horizontally, and within a fifth of the
            // height vertically.
            EXPECT_NEAR (inked.getCentreX(), labelArea.getCentreX(), 2);
            EXPECT_NEAR (inked.getCentreY(), labelArea.getCentreY(), 0.2 * height);
            // Ink taller than 30 % of the bar shows the font grows with the scale.
            EXPECT_GT (inked.getHeight(), 0.3 * height);
            // Just inside the label's left edge the ground shows through, so the label paints no
            // background.
            EXPECT_TRUE (closeColours (image.getPixelAt (labelArea.getX() + 1, labelArea.getCentreY()), ground));
        }

        subject.reset();
        // Clears the default look before the editor's look is destroyed at the end of the
        // iteration, so no default refers to it afterwards.
        if (look != nullptr)
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
}
