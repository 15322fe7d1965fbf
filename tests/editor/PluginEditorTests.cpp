#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

namespace
{
struct Instance
{
    std::unique_ptr<brumo::PluginProcessor> processor = std::make_unique<brumo::PluginProcessor>();
    std::unique_ptr<brumo::PluginEditor> editor = std::make_unique<brumo::PluginEditor> (*processor);
};

// What the framework's own windows get, which have no parent and so take the default
// look: a popup menu's colours and its font, looked up afresh (the typeface cache is
// cleared whenever any look changes its typeface, e.g. when another editor opens).
void expectTheProductsLookInWindowsWithoutParent()
{
    juce::Component menuWindow;
    auto& look = menuWindow.getLookAndFeel();
    EXPECT_NE (dynamic_cast<brumo::LookAndFeel*> (&look), nullptr);
    EXPECT_EQ (menuWindow.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xffa6a6a6u);
    EXPECT_EQ (menuWindow.findColour (juce::PopupMenu::textColourId).getARGB(), 0xff000000u);
    EXPECT_EQ (menuWindow.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xff772020u);
    EXPECT_EQ (menuWindow.findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), 0xffffffffu);

    juce::Typeface::clearTypefaceCache();
    auto* menuLook = dynamic_cast<juce::LookAndFeel_V2*> (&look);
    ASSERT_NE (menuLook, nullptr);
    EXPECT_EQ (menuLook->getPopupMenuFont().getTypefacePtr()->getName(), "Lexend");
    EXPECT_EQ (juce::Font (juce::Font::getDefaultSansSerifFontName(), 15.0f, juce::Font::bold).getTypefacePtr()->getName(),
               "Lexend");
}

// Two instances of the strip, each with its editor open; one is closed, then the other.
// Until the last closes the default look is a living editor's; then the framework's own.
TEST (PluginEditor, TheDefaultLookStaysALivingEditorsUntilTheLastCloses)
{
    for (const auto& closingOrder : { std::array<int, 2> { 0, 1 }, std::array<int, 2> { 1, 0 } })
    {
        SCOPED_TRACE ("editor " + std::to_string (closingOrder[0]) + " closes first");
        std::array<Instance, 2> instances;

        instances[(size_t) closingOrder[0]].editor.reset();

        auto& survivor = *instances[(size_t) closingOrder[1]].editor;
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &survivor.lookAndFeel);
        EXPECT_EQ (&survivor.mainEditor.band1Knob.getLookAndFeel(), &survivor.lookAndFeel);
        expectTheProductsLookInWindowsWithoutParent();

        instances[(size_t) closingOrder[1]].editor.reset();

        auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
        EXPECT_EQ (dynamic_cast<brumo::LookAndFeel*> (&look), nullptr);
        EXPECT_NE (dynamic_cast<juce::LookAndFeel_V4*> (&look), nullptr);
    }
}
} // namespace
