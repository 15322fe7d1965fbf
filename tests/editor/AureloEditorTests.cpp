/*
 * Checks the main editor against its design: child bounds at the 903 by 529 design size and at
 * every interface scale, child stacking order, button attachments, the main knob's face
 * thresholds, the de-esser light, and the bypass hot area with its overlay. The fixture builds a
 * fresh processor and an editor on it for each test. Tests that need another starting state reset
 * the editor, change the processor and build a new editor, since the editor takes its scale and
 * bypass state from the processor when built. Tests that expect asynchronous delivery turn the
 * message loop before checking.
 */
#include "editor/EditorLayout.h"
#include "engine/parameters/ParameterIds.h"
#include "editor/PluginEditor.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace aurelo::test;
namespace Ids = brumo::ParameterIds;

namespace
{
// SetUp builds the processor first because the editor takes it by reference; TearDown resets the
// editor before the processor, so the editor never outlives what it refers to.
class MainEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<brumo::PluginProcessor>();
        editor = std::make_unique<brumo::PluginEditor> (*processor);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    // The AureloEditor inside the PluginEditor, which every check here addresses.
    brumo::AureloEditor& main() { return editor->mainEditor; }

    std::unique_ptr<brumo::PluginProcessor> processor;
    std::unique_ptr<brumo::PluginEditor> editor;
};

using R = juce::Rectangle<int>;

// One rotary's expected placement: its fractions of the editor's width and height give its
// position and square side at any scale, and at100 is its exact bounds at the design size.
struct KnobPlace
{
    const char* name;
    // A member pointer rather than a reference, so the same table reaches the knob on each editor
    // the scale test rebuilds.
    brumo::Rotary brumo::AureloEditor::*knob;
    const char* style;
    float fx, fy, fw, fh;
    R at100;
};

// Example for band1 at 100 %: x = floor (0.60056 × 903 = 542.3) = 542, and side = min (903 ×
// 0.04588 = 41.43, 529 × 0.07998 = 42.31) = 41.43, inside bounds 42 wide.
const KnobPlace knobPlaces[] = {
    { "main", &brumo::AureloEditor::mainKnob, "knob5", 0.262525f, 0.3324625f, 0.19795f, 0.345075f, { 237, 175, 179, 180 } },
    { "band1", &brumo::AureloEditor::band1Knob, "knob1", 0.60056f, 0.11576f, 0.04588f, 0.07998f, { 542, 61, 42, 42 } },
    { "band2", &brumo::AureloEditor::band2Knob, "knob1", 0.70706f, 0.11576f, 0.04588f, 0.07998f, { 638, 61, 42, 42 } },
    { "band3", &brumo::AureloEditor::band3Knob, "knob1", 0.81306f, 0.11576f, 0.04588f, 0.07998f, { 734, 61, 42, 42 } },
    { "air", &brumo::AureloEditor::airKnob, "knob1", 0.91956f, 0.11576f, 0.04588f, 0.07998f, { 830, 61, 42, 42 } },
    { "de-esser", &brumo::AureloEditor::deesserKnob, "knob2", 0.59617f, 0.291645f, 0.04366f, 0.07611f, { 538, 154, 40, 40 } },
    { "drive", &brumo::AureloEditor::driveKnob, "knob2", 0.67817f, 0.291645f, 0.04366f, 0.07611f, { 612, 154, 40, 40 } },
    { "telephone", &brumo::AureloEditor::telephoneKnob, "knob2", 0.75987f, 0.291645f, 0.04366f, 0.07611f, { 686, 154, 40, 40 } },
    { "doubler", &brumo::AureloEditor::doublerKnob, "knob2", 0.84177f, 0.291645f, 0.04366f, 0.07611f, { 760, 154, 40, 40 } },
    { "chorus", &brumo::AureloEditor::chorusKnob, "knob2", 0.92507f, 0.291645f, 0.04366f, 0.07611f, { 835, 154, 40, 40 } },
    { "delay mix", &brumo::AureloEditor::delayMixKnob, "knob2", 0.61167f, 0.605645f, 0.04366f, 0.07611f, { 552, 320, 40, 40 } },
    { "delay feedback", &brumo::AureloEditor::delayFeedbackKnob, "knob3", 0.74572f, 0.59042f, 0.03256f, 0.05676f, { 673, 312, 30, 30 } },
    { "delay filter", &brumo::AureloEditor::delayFilterKnob, "knob3", 0.74572f, 0.67002f, 0.03256f, 0.05676f, { 673, 354, 30, 30 } },
    { "reverb Short", &brumo::AureloEditor::reverbShortKnob, "knob2", 0.59617f, 0.771945f, 0.04366f, 0.07611f, { 538, 408, 40, 40 } },
    { "reverb Small", &brumo::AureloEditor::reverbSmallKnob, "knob2", 0.70367f, 0.771945f, 0.04366f, 0.07611f, { 635, 408, 40, 40 } },
    { "reverb Big", &brumo::AureloEditor::reverbBigKnob, "knob2", 0.81097f, 0.771945f, 0.04366f, 0.07611f, { 732, 408, 40, 40 } },
    { "reverb Lush", &brumo::AureloEditor::reverbLushKnob, "knob2", 0.91707f, 0.771945f, 0.04366f, 0.07611f, { 828, 408, 40, 40 } },
    { "input gain", &brumo::AureloEditor::inputGainKnob, "knob4", 0.31718f, 0.94508f, 0.02664f, 0.04644f, { 286, 499, 25, 26 } },
    { "output gain", &brumo::AureloEditor::outputGainKnob, "knob4", 0.68018f, 0.94508f, 0.02664f, 0.04644f, { 614, 499, 25, 26 } },
};

// A non-rotary child, reached through a function because the children have different types and the
// overlay is held through a pointer.
struct ChildPlace
{
    const char* name;
    juce::Component& (*get) (brumo::AureloEditor&);
    R at100;
};

const ChildPlace childPlaces[] = {
    { "delay stepper", [] (brumo::AureloEditor& e) -> juce::Component& { return e.delayTimeButton; }, { 771, 315, 108, 37 } },
    { "ping pong", [] (brumo::AureloEditor& e) -> juce::Component& { return e.pingPongButton; }, { 829, 348, 49, 49 } },
    { "reverb Short button", [] (brumo::AureloEditor& e) -> juce::Component& { return e.reverbShortButton; }, { 536, 453, 44, 27 } },
    { "reverb Small button", [] (brumo::AureloEditor& e) -> juce::Component& { return e.reverbSmallButton; }, { 634, 453, 44, 27 } },
    { "reverb Big button", [] (brumo::AureloEditor& e) -> juce::Component& { return e.reverbBigButton; }, { 731, 453, 44, 27 } },
    { "reverb Lush button", [] (brumo::AureloEditor& e) -> juce::Component& { return e.reverbLushButton; }, { 826, 453, 44, 27 } },
    { "EQ section", [] (brumo::AureloEditor& e) -> juce::Component& { return e.eqSectionButton; }, { 422, 57, 96, 69 } },
    { "FX section", [] (brumo::AureloEditor& e) -> juce::Component& { return e.fxSectionButton; }, { 445, 149, 96, 69 } },
    { "Delay section", [] (brumo::AureloEditor& e) -> juce::Component& { return e.delaySectionButton; }, { 451, 316, 96, 69 } },
    { "Reverb section", [] (brumo::AureloEditor& e) -> juce::Component& { return e.reverbSectionButton; }, { 429, 406, 96, 69 } },
    { "input meter", [] (brumo::AureloEditor& e) -> juce::Component& { return e.inputMeter; }, { 11, 510, 269, 9 } },
    { "output meter", [] (brumo::AureloEditor& e) -> juce::Component& { return e.outputMeter; }, { 646, 510, 248, 9 } },
    { "preset bar", [] (brumo::AureloEditor& e) -> juce::Component& { return e.presetMenu; }, { 555, 9, 339, 29 } },
    { "de-esser light", [] (brumo::AureloEditor& e) -> juce::Component& { return e.deesserLight; }, { 536, 152, 3, 3 } },
    { "bypass overlay", [] (brumo::AureloEditor& e) -> juce::Component& { return *e.bypassedEditor; }, { 0, 0, 903, 529 } },
};

// An interface scale and the editor size expected at it, the design size times the scale and
// rounded: 0.66 gives 595.98 by 349.14, so 596 by 349.
struct Scale
{
    float scale;
    int width, height;
};
const Scale scales[] = { { 0.66f, 596, 349 }, { 0.8f, 722, 423 },   { 0.9f, 813, 476 },  { 1.0f, 903, 529 },
                         { 1.1f, 993, 582 },  { 1.25f, 1129, 661 }, { 1.5f, 1354, 794 } };
} // namespace

// At 100 % every bound is compared exactly, not within a tolerance.
TEST_F (MainEditor, EveryChildHasTheDesignBoundsAt903By529)
{
    ASSERT_EQ (editor->getWidth(), 903);
    ASSERT_EQ (editor->getHeight(), 529);
    EXPECT_EQ (main().getBounds(), R (0, 0, 903, 529));

    for (const auto& k : knobPlaces)
    {
        auto& knob = main().*(k.knob);
        EXPECT_EQ (knob.getBounds(), k.at100) << k.name;
        // The "rotary_style" property names which knob style the knob is drawn with.
        EXPECT_EQ (knob.getProperties()["rotary_style"].toString(), k.style) << k.name;
        EXPECT_TRUE (knob.isVisible()) << k.name;
    }
    for (const auto& c : childPlaces)
        EXPECT_EQ (c.get (main()).getBounds(), c.at100) << c.name;

    // The hot area spans x 586 to 765 and y 227 to 300 inclusive, the edges the press tests below
    // probe.
    EXPECT_EQ (main().logoArea, R (782, 277, 89, 26));
    EXPECT_EQ (brumo::EditorLayout (903, 529).bypassHotArea(), R (586, 227, 180, 74));
}

// For each scale the editor is rebuilt, and knob bounds and sub-pixel squares are derived from the
// same fractions as the design table.
TEST_F (MainEditor, TheSameExpressionsHoldAtEveryInterfaceScale)
{
    for (const auto& s : scales)
    {
        SCOPED_TRACE (testing::Message() << "scale " << s.scale);
        // The old editor goes first so the new one is constructed with the new uiScale.
        editor.reset();
        processor->uiScale = s.scale;
        editor = std::make_unique<brumo::PluginEditor> (*processor);
        ASSERT_EQ (editor->getWidth(), s.width);
        ASSERT_EQ (editor->getHeight(), s.height);
        EXPECT_EQ (main().presetMenu.uiScale, s.scale);
        // Opened at this scale, the preset name is already at its size.
        EXPECT_FLOAT_EQ (main().presetMenu.nameLabel.getFont().getHeight(), 15.0f * s.scale);

        const auto W = static_cast<float> (s.width), H = static_cast<float> (s.height);
        for (const auto& k : knobPlaces)
        {
            auto& knob = main().*(k.knob);
            const auto& props = knob.getProperties();
            // The knob is a square whose side is the smaller fitted dimension; the main knob at
            // 100 % gives min (178.75, 182.54) = 178.75.
            const float side = std::min (W * k.fw, H * k.fh);
            // The property is read as a double and cast to float, so it matches the float side
            // exactly.
            EXPECT_EQ (static_cast<float> (static_cast<double> (props["float_width"])), side) << k.name;
            EXPECT_EQ (static_cast<double> (props["float_height"]), static_cast<double> (props["float_width"])) << k.name;

            // The square lies inside the bounds at its sub-pixel offset, the bounds
            // starting at the floor of the fractional position.
            EXPECT_EQ (knob.getX(), static_cast<int> (std::floor (W * k.fx))) << k.name;
            EXPECT_EQ (knob.getY(), static_cast<int> (std::floor (H * k.fy))) << k.name;
            // float_x and float_y are the square's offset inside its integer bounds, always below
            // one pixel.
            const double fx = props["float_x"], fy = props["float_y"];
            EXPECT_GE (fx, 0.0);
            EXPECT_LT (fx, 1.0);
            EXPECT_GE (fy, 0.0);
            EXPECT_LT (fy, 1.0);
            // The square ends in the last pixel: for the main knob at 100 %, the offset 0.06 plus
            // 178.75 gives 178.81, which is at most 179 and above 178.
            EXPECT_LE (fx + side, knob.getWidth()) << k.name;
            EXPECT_GT (fx + side, knob.getWidth() - 1) << k.name;
            EXPECT_LE (fy + side, knob.getHeight()) << k.name;
        }

        // Everything else scales with the design within rounding.
        const float sx = W / 903.0f, sy = H / 529.0f;
        for (const auto& c : childPlaces)
        {
            const auto b = c.get (main()).getBounds();
            const auto want = c.at100.toFloat();
            // The 3 by 3 de-esser light is allowed 2 pixels of error, every other child 1.6.
            const float tolerance = c.at100 == R (536, 152, 3, 3) ? 2.0f : 1.6f;
            EXPECT_NEAR (b.getX(), want.getX() * sx, tolerance) << c.name;
            EXPECT_NEAR (b.getY(), want.getY() * sy, tolerance) << c.name;
            EXPECT_NEAR (b.getWidth(), want.getWidth() * sx, tolerance) << c.name;
            EXPECT_NEAR (b.getHeight(), want.getHeight() * sy, tolerance) << c.name;
            // No child may stick out of the editor at any scale.
            EXPECT_TRUE (main().getLocalBounds().contains (b)) << c.name;
        }
        // The overlay always covers the whole editor, whatever the scale.
        EXPECT_EQ (main().bypassedEditor->getBounds(), main().getLocalBounds());
    }
}

// Child index 0 is the back. This order decides which child getComponentAt returns, as the bypass
// test relies on.
TEST_F (MainEditor, StackingOrderBackToFront)
{
    auto& e = main();
    std::vector<juce::Component*> expected { &e.inputMeter, &e.outputMeter, &e.presetMenu,
                                             &e.eqSectionButton, &e.fxSectionButton, &e.delaySectionButton, &e.reverbSectionButton,
                                             &e.band1Knob, &e.band2Knob, &e.band3Knob, &e.airKnob, &e.deesserKnob,
                                             &e.chorusKnob, &e.driveKnob, &e.telephoneKnob, &e.doublerKnob, &e.delayMixKnob,
                                             &e.delayFeedbackKnob, &e.delayFilterKnob, &e.reverbShortKnob, &e.reverbSmallKnob,
                                             &e.reverbBigKnob, &e.reverbLushKnob,
                                             &e.reverbShortButton, &e.reverbSmallButton, &e.reverbBigButton, &e.reverbLushButton,
                                             &e.inputGainKnob, &e.outputGainKnob, &e.mainKnob,
                                             &e.pingPongButton, &e.delayTimeButton, &e.bypassButton, e.bypassedEditor.get(),
                                             &e.deesserLight };
    // An exact count, so an added or missing child fails here rather than shifting the indexes
    // silently.
    ASSERT_EQ (e.getNumChildComponents(), static_cast<int> (expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (e.getChildComponent (static_cast<int> (i)), expected[i]) << "child " << i;

    // The bypass button is attached to the parameter but hidden; bypass is switched by presses in
    // the hot area.
    EXPECT_FALSE (e.bypassButton.isVisible());
    EXPECT_TRUE (static_cast<bool> (e.getProperties()["main_component"]));
    EXPECT_TRUE (static_cast<bool> (e.bypassedEditor->getProperties()["main_component"]));
    // The section and reverb buttons are text-styled toggles with the cursor property.
    for (auto* b : { &e.eqSectionButton, &e.fxSectionButton, &e.delaySectionButton, &e.reverbSectionButton,
                     &e.reverbShortButton, &e.reverbSmallButton, &e.reverbBigButton, &e.reverbLushButton })
    {
        EXPECT_TRUE (static_cast<bool> (b->getProperties()["style_text"]));
        EXPECT_TRUE (static_cast<bool> (b->getProperties()["component_cursor"]));
        EXPECT_TRUE (b->getClickingTogglesState());
    }
    EXPECT_TRUE (static_cast<bool> (e.pingPongButton.getProperties()["component_cursor"]));
    EXPECT_TRUE (static_cast<bool> (e.delayTimeButton.getProperties()["component_cursor"]));
    // The ping pong button has the cursor but no text style.
    EXPECT_FALSE (static_cast<bool> (e.pingPongButton.getProperties()["style_text"]));
    EXPECT_EQ (e.pingPongButton.getName(), "Ping Pong");
}

// Each attachment must work both ways: from the parameter to the toggle state, and from a toggle
// to the parameter.
TEST_F (MainEditor, ButtonsAreAttachedToTheirParameters)
{
    auto& e = main();
    const std::pair<juce::Button*, const juce::String*> pairs[] = {
        { &e.pingPongButton, &Ids::delayPingPong }, { &e.eqSectionButton, &Ids::eqSection },
        { &e.fxSectionButton, &Ids::fxSection }, { &e.delaySectionButton, &Ids::delaySection },
        { &e.reverbSectionButton, &Ids::reverbSection }, { &e.reverbShortButton, &Ids::reverbEnableShort },
        { &e.reverbSmallButton, &Ids::reverbEnableSmall }, { &e.reverbBigButton, &Ids::reverbEnableBig },
        { &e.reverbLushButton, &Ids::reverbEnableLush }, { &e.bypassButton, &Ids::bypass },
    };
    for (const auto& [button, id] : pairs)
    {
        SCOPED_TRACE (id->toStdString());
        setPlainValue (*processor, *id, 1.0f);
        EXPECT_TRUE (button->getToggleState());
        setPlainValue (*processor, *id, 0.0f);
        EXPECT_FALSE (button->getToggleState());
        // A synchronous notification lets the attachment write the parameter before rawValue reads
        // it.
        button->setToggleState (true, juce::sendNotificationSync);
        EXPECT_EQ (rawValue (*processor, *id), 1.0f);
        // Sets the parameter back to 0 before the next pair, so bypass does not stay on.
        button->setToggleState (false, juce::sendNotificationSync);
    }
}

// nextafter (0.2f, 0.0f) is the largest float below 0.2 and still gives face 1, so 0.2 is exactly
// where face 2 begins.
TEST_F (MainEditor, FaceFollowsTheMainKnobAtItsThresholds)
{
    struct Case
    {
        float value;
        int face;
    };
    const Case cases[] = { { 0.0f, 0 },  { 0.01f, 1 }, { std::nextafter (0.2f, 0.0f), 1 }, { 0.2f, 2 }, { 0.4f, 3 },
                           { 0.5f, 3 },  { 0.6f, 4 },  { 0.8f, 5 }, { 0.98f, 5 }, { 0.99f, 6 }, { 1.0f, 6 } };
    for (const auto& c : cases)
    {
        setPlainValue (*processor, Ids::main, c.value);
        // faceIndexFor is static and is fed the knob's value, which must already follow the
        // parameter.
        EXPECT_EQ (brumo::AureloEditor::faceIndexFor (main().mainKnob.getValue()), c.face) << c.value;
    }
}

TEST_F (MainEditor, DeesserLightFollowsTheLouderBand)
{
    // Reduction per band and channel in dB; the light level is checked as the parameter and the
    // reported values change.
    auto& reduction = processor->deEsser.gainReductionDb;
    struct Case
    {
        float threshold;
        float band1[2], band2[2];
        float level;
    };
    // Row three averages -4 and 0 to -2 dB, giving the same 0.5 as the first row; -12 and -9
    // average to -10.5, still capped at 1.
    const Case cases[] = {
        { 0.5f, { -2.0f, -2.0f }, { 0.0f, 0.0f }, 0.5f },
        { 0.5f, { 0.0f, 0.0f }, { -2.0f, -2.0f }, 0.5f },
        { 0.5f, { -4.0f, 0.0f }, { 0.0f, 0.0f }, 0.5f }, // the two channels are averaged
        { 0.5f, { -4.0f, -4.0f }, { -1.0f, -1.0f }, 1.0f },
        { 0.5f, { -12.0f, -9.0f }, { 0.0f, 0.0f }, 1.0f },
        { 0.0f, { -12.0f, -12.0f }, { -12.0f, -12.0f }, 0.0f }, // knob at 0: off whatever is reported
        { 0.5f, { 0.0f, 0.0f }, { 0.0f, 0.0f }, 0.0f },
    };
    for (const auto& c : cases)
    {
        setPlainValue (*processor, Ids::deesserThreshold, c.threshold);
        for (int ch = 0; ch < 2; ++ch)
        {
            reduction[0][static_cast<size_t> (ch)] = c.band1[ch];
            reduction[1][static_cast<size_t> (ch)] = c.band2[ch];
        }
        // The timer callback is called directly, so no waiting on the real timer is needed.
        main().timerCallback();
        EXPECT_FLOAT_EQ (main().deesserLight.getLevel(), c.level) << c.band1[0] << " " << c.band2[0];
    }
}

// The editor's hot area turns bypass on and shows the overlay; the overlay's hot area turns it off
// and hides itself.
TEST_F (MainEditor, PressesInTheHotAreaSwitchBypassOnTheEditorAndOffOnTheOverlay)
{
    auto& e = main();
    auto& overlay = *e.bypassedEditor;
    ASSERT_FALSE (overlay.isVisible());

    // Outside edges first: nothing happens.
    for (auto p : { juce::Point<float> (766.0f, 227.0f), { 586.0f, 301.0f }, { 585.4f, 250.0f }, { 700.0f, 226.4f } })
    {
        // These points lie just past the right and bottom edges, or just before the left and top
        // ones.
        e.mouseDown (pressOn (e, p));
        EXPECT_EQ (rawValue (*processor, Ids::bypass), 0.0f) << p.toString();
        EXPECT_FALSE (overlay.isVisible());
    }
    // A press handled by a child never counts.
    e.mouseDown (pressOn (e.mainKnob, { 600.0f, 250.0f }));
    EXPECT_EQ (rawValue (*processor, Ids::bypass), 0.0f);

    // Inside corners: bypass on, overlay at once.
    e.mouseDown (pressOn (e, { 586.0f, 227.0f }));
    EXPECT_EQ (rawValue (*processor, Ids::bypass), 1.0f);
    EXPECT_TRUE (overlay.isVisible());

    // The overlay takes every press; outside its hot area nothing changes and the
    // knobs beneath are unreachable.
    EXPECT_EQ (e.getComponentAt (e.mainKnob.getBounds().getCentre()), &overlay);
    // The de-esser light comes after the overlay in stacking order, so it stays in front.
    EXPECT_EQ (e.getComponentAt (e.deesserLight.getBounds().getCentre()), &e.deesserLight);
    for (auto p : { juce::Point<float> (766.0f, 227.0f), { 586.0f, 301.0f }, { 300.0f, 250.0f } })
    {
        // (300, 250) is far outside the hot area; no press there changes anything.
        overlay.mouseDown (pressOn (overlay, p));
        EXPECT_EQ (rawValue (*processor, Ids::bypass), 1.0f) << p.toString();
        EXPECT_TRUE (overlay.isVisible());
    }
    overlay.mouseDown (pressOn (overlay, { 765.4f, 300.4f })); // rounds to the last inside pixel
    EXPECT_EQ (rawValue (*processor, Ids::bypass), 0.0f);
    EXPECT_FALSE (overlay.isVisible());

    // The bottom-right pixel (765, 300) is inside too; the top-left pixel then closes the overlay
    // again.
    e.mouseDown (pressOn (e, { 765.0f, 300.0f }));
    EXPECT_TRUE (overlay.isVisible());
    overlay.mouseDown (pressOn (overlay, { 586.0f, 227.0f }));
    EXPECT_FALSE (overlay.isVisible());
}

// The overlay must also follow bypass set by the host, not just presses inside the editor.
TEST_F (MainEditor, HostSideBypassShowsTheOverlayWithinOneTimerTick)
{
    auto& overlay = *main().bypassedEditor;
    auto* bypass = processor->valueTreeState.getParameter (Ids::bypass);
    auto& raw = *processor->valueTreeState.getRawParameterValue (Ids::bypass);

    // The raw value moves without any button notification: only the timer sees it.
    raw = 1.0f;
    EXPECT_FALSE (overlay.isVisible());
    // 150 ms leaves room for at least one timer tick.
    runMessageLoop (150);
    EXPECT_TRUE (overlay.isVisible());
    // Only the overlay follows the raw value; the button's state is left alone.
    EXPECT_FALSE (main().bypassButton.getToggleState());

    raw = std::numeric_limits<float>::quiet_NaN(); // not 0: shown
    runMessageLoop (150);
    EXPECT_TRUE (overlay.isVisible());

    raw = 0.0f;
    runMessageLoop (150);
    EXPECT_FALSE (overlay.isVisible());

    // A notified change on the message thread reaches the button's listener at once,
    // one from the host's thread on the next turn of the message loop.
    bypass->setValueNotifyingHost (1.0f);
    // Set on the message thread, the change reaches the button's listener synchronously, with no
    // loop turn.
    EXPECT_TRUE (overlay.isVisible());
    // Set from another thread, the change is delivered only once the message loop turns.
    std::thread host ([bypass] { bypass->setValueNotifyingHost (0.0f); });
    host.join();
    runMessageLoop (20);
    EXPECT_FALSE (overlay.isVisible());
}

// Bypass is set before the editor exists, so construction alone must show the overlay.
TEST_F (MainEditor, OpensBypassedWhenTheParameterIsOn)
{
    editor.reset();
    setPlainValue (*processor, Ids::bypass, 1.0f);
    editor = std::make_unique<brumo::PluginEditor> (*processor);
    EXPECT_TRUE (main().bypassedEditor->isVisible());
    EXPECT_TRUE (main().bypassButton.getToggleState());
}

TEST_F (MainEditor, ScaleTravelsFromThePresetBarToTheWindowThroughChangeMessages)
{
    // The settings menu's own item, as a user would choose it.
    const auto menu = main().presetMenu.createSettingsMenu (main().presetMenu.uiScale);
    const juce::PopupMenu* scaleMenu = nullptr;
    // Finds the "UI scale" submenu in the settings menu built for the current scale.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "UI scale")
            scaleMenu = it.getItem().subMenu.get();
    ASSERT_NE (scaleMenu, nullptr);
    bool chosen = false;
    for (juce::PopupMenu::MenuItemIterator it (*scaleMenu); it.next();)
        if (it.getItem().text == "150 %")
        {
            // Calls the item's action directly, as a user's choice would.
            it.getItem().action();
            chosen = true;
        }
    ASSERT_TRUE (chosen);
    EXPECT_EQ (editor->getWidth(), 903) << "the change arrives asynchronously";
    runMessageLoop (50);
    // After the loop turns, the processor holds the new scale and the window has resized to it.
    EXPECT_EQ (processor->uiScale, 1.5f);
    EXPECT_EQ (editor->getWidth(), 1354);
    EXPECT_EQ (editor->getHeight(), 794);
    EXPECT_EQ (main().getBounds(), R (0, 0, 1354, 794));
    // Near 1.5 times the preset bar's design bounds (555, 9, 339, 29).
    EXPECT_EQ (main().presetMenu.getBounds(), R (832, 14, 508, 44));

    // A later editor opens at the processor's scale.
    editor.reset();
    editor = std::make_unique<brumo::PluginEditor> (*processor);
    EXPECT_EQ (editor->getWidth(), 1354);
    EXPECT_EQ (main().presetMenu.uiScale, 1.5f);
}

// The editor's look and feel is the default only while the editor exists. After it is destroyed,
// the default is again a LookAndFeel_V4 but not the plug-in's.
TEST_F (MainEditor, LookAndFeelIsTheDefaultOnlyWhileTheEditorLives)
{
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &editor->lookAndFeel);
    EXPECT_EQ (&main().band1Knob.getLookAndFeel(), &editor->lookAndFeel);
    editor.reset();
    EXPECT_NE (dynamic_cast<juce::LookAndFeel_V4*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_EQ (dynamic_cast<brumo::LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST_F (MainEditor, ProcessorCreatesTheEditor)
{
    // The fixture's editor is dropped first. The editor created here is destroyed at the end of
    // the test body, before TearDown resets the processor.
    editor.reset();
    std::unique_ptr<juce::AudioProcessorEditor> created (processor->createEditorIfNeeded());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_NE (dynamic_cast<brumo::PluginEditor*> (created.get()), nullptr);
}
