/*
 * Builds the main editor window and keeps it in step with the processor. The constructor creates
 * each control on its parameter, loads images and adds children in stacking order. resized places
 * every control through EditorLayout and rescales images to the new sizes. A 100 ms timer reads
 * the bypass and de-esser state, and presses on the bypass hot area turn bypass on. Scale changes
 * from the preset bar are copied into the processor and broadcast again.
 */
#include "editor/AureloEditor.h"

#include "editor/EditorLayout.h"
#include "editor/ImageResizer.h"
#include "editor/ResourceImage.h"
#include "editor/WebAddresses.h"
#include "engine/parameters/ParameterIds.h"

#include <cmath>

namespace brumo
{
namespace
{
namespace Ids = ParameterIds;

// Opaque mid-grey overlay that ImageButton paints over an image's drawn area to dim it.
const juce::Colour greyOverlay { 0xff808080 };
// Fully transparent, so an image drawn with this overlay appears unchanged.
const juce::Colour noOverlay { 0x00ffffff };

juce::StringArray noteValueLabels()
{
    // Twenty-one values, triplet, straight and dotted for each length. For example, index 10 is
    // "1/4", the stepper's starting index below.
    return { "1/32T", "1/32", "1/32D", "1/16T", "1/16", "1/16D", "1/8T", "1/8", "1/8D", "1/4T", "1/4",
             "1/4D",  "1/2T", "1/2",   "1/2D",  "1/1T", "1/1",   "1/1D", "2/1T", "2/1",  "2/1D" };
}

std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attach (PluginProcessor& processor,
                                                                              const juce::String& id,
                                                                              juce::Button& button)
{
    // The caller owns the returned attachment, which ties the button's toggle state to the
    // parameter named by id.
    return std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.valueTreeState, id, button);
}

// Pairs a knob member with its layout slot, so resized can place every knob in one loop through
// the member pointer.
struct KnobPlace
{
    Rotary AureloEditor::*knob;
    EditorLayout::Knob place;
};

// Nineteen knobs, each looked up in EditorLayout by its Knob value.
constexpr KnobPlace knobPlaces[] = {
    { &AureloEditor::mainKnob, EditorLayout::Knob::main },
    { &AureloEditor::band1Knob, EditorLayout::Knob::band1 },
    { &AureloEditor::band2Knob, EditorLayout::Knob::band2 },
    { &AureloEditor::band3Knob, EditorLayout::Knob::band3 },
    { &AureloEditor::airKnob, EditorLayout::Knob::air },
    { &AureloEditor::deesserKnob, EditorLayout::Knob::deesser },
    { &AureloEditor::driveKnob, EditorLayout::Knob::drive },
    { &AureloEditor::telephoneKnob, EditorLayout::Knob::telephone },
    { &AureloEditor::doublerKnob, EditorLayout::Knob::doubler },
    { &AureloEditor::chorusKnob, EditorLayout::Knob::chorus },
    { &AureloEditor::delayMixKnob, EditorLayout::Knob::delayMix },
    { &AureloEditor::delayFeedbackKnob, EditorLayout::Knob::delayFeedback },
    { &AureloEditor::delayFilterKnob, EditorLayout::Knob::delayFilter },
    { &AureloEditor::reverbShortKnob, EditorLayout::Knob::reverbShort },
    { &AureloEditor::reverbSmallKnob, EditorLayout::Knob::reverbSmall },
    { &AureloEditor::reverbBigKnob, EditorLayout::Knob::reverbBig },
    { &AureloEditor::reverbLushKnob, EditorLayout::Knob::reverbLush },
    { &AureloEditor::inputGainKnob, EditorLayout::Knob::inputGain },
    { &AureloEditor::outputGainKnob, EditorLayout::Knob::outputGain },
};

// The two resource image names go to configureSectionButton and are rescaled again in resized.
struct SectionButton
{
    juce::ImageButton AureloEditor::*button;
    EditorLayout::Section place;
    const char* overImage;
    const char* onImage;
};

// Also the order in which they are added.
constexpr SectionButton sectionButtons[] = {
    { &AureloEditor::eqSectionButton, EditorLayout::Section::eq, "EQ_over_png", "EQ_on_png" },
    { &AureloEditor::fxSectionButton, EditorLayout::Section::fx, "FX_over_png", "FX_on_png" },
    { &AureloEditor::delaySectionButton, EditorLayout::Section::delay, "DLY_over_png", "DLY_on_png" },
    { &AureloEditor::reverbSectionButton, EditorLayout::Section::reverb, "REV_over_png", "REV_on_png" },
};

// A single image serves for every state; setScaledImages greys it while the button is off.
struct ReverbButton
{
    juce::ImageButton AureloEditor::*button;
    const char* image;
};

// Short to Lush, the layout's order.
constexpr ReverbButton reverbButtons[] = {
    { &AureloEditor::reverbShortButton, "short_ON_png" },
    { &AureloEditor::reverbSmallButton, "small_ON_png" },
    { &AureloEditor::reverbBigButton, "big_ON_png" },
    { &AureloEditor::reverbLushButton, "lush_ON_png" },
};
} // namespace

// Members are built in declaration order, not list order, so each button exists before the
// attachment that refers to it. delayTimeButton starts at index 10 until delayTimeAttachment sets
// it from the parameter.
AureloEditor::AureloEditor (PluginProcessor& p)
    : processor (p),
      inputMeter (p.inputLevel, 1),
      outputMeter (p.outputLevel, 0),
      presetMenu (p.presetManager),
      background (loadResourceImage ("background_png")),
      delayTimeButton (10, noteValueLabels()),
      delayTimeAttachment (p.valueTreeState, Ids::delayTime, delayTimeButton),
      mainKnob (p.valueTreeState, Ids::main, "knob5"),
      band1Knob (p.valueTreeState, Ids::band1Gain, "knob1"),
      band2Knob (p.valueTreeState, Ids::band2Gain, "knob1"),
      band3Knob (p.valueTreeState, Ids::band3Gain, "knob1"),
      airKnob (p.valueTreeState, Ids::airEqIntensity, "knob1"),
      deesserKnob (p.valueTreeState, Ids::deesserThreshold, "knob2"),
      chorusKnob (p.valueTreeState, Ids::chorus, "knob2"),
      driveKnob (p.valueTreeState, Ids::drive, "knob2"),
      telephoneKnob (p.valueTreeState, Ids::telephone, "knob2"),
      doublerKnob (p.valueTreeState, Ids::doublerIntensity, "knob2"),
      delayMixKnob (p.valueTreeState, Ids::delayMix, "knob2"),
      delayFeedbackKnob (p.valueTreeState, Ids::delayFeedback, "knob3"),
      delayFilterKnob (p.valueTreeState, Ids::delayFilter, "knob3"),
      reverbShortKnob (p.valueTreeState, Ids::reverbGainShort, "knob2"),
      reverbSmallKnob (p.valueTreeState, Ids::reverbGainSmall, "knob2"),
      reverbBigKnob (p.valueTreeState, Ids::reverbGainBig, "knob2"),
      reverbLushKnob (p.valueTreeState, Ids::reverbGainLush, "knob2"),
      inputGainKnob (p.valueTreeState, Ids::inputGain, "knob4"),
      outputGainKnob (p.valueTreeState, Ids::outputGain, "knob4"),
      pingPongAttachment (attach (p, Ids::delayPingPong, pingPongButton)),
      eqSectionAttachment (attach (p, Ids::eqSection, eqSectionButton)),
      fxSectionAttachment (attach (p, Ids::fxSection, fxSectionButton)),
      delaySectionAttachment (attach (p, Ids::delaySection, delaySectionButton)),
      reverbSectionAttachment (attach (p, Ids::reverbSection, reverbSectionButton)),
      reverbShortAttachment (attach (p, Ids::reverbEnableShort, reverbShortButton)),
      reverbSmallAttachment (attach (p, Ids::reverbEnableSmall, reverbSmallButton)),
      reverbBigAttachment (attach (p, Ids::reverbEnableBig, reverbBigButton)),
      reverbLushAttachment (attach (p, Ids::reverbEnableLush, reverbLushButton)),
      bypassAttachment (attach (p, Ids::bypass, bypassButton))
{
    // Added first, so they sit at the bottom of the stacking order.
    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);
    addAndMakeVisible (presetMenu);

    // flag is false, so hovering a section button shows its over image with no grey tint.
    for (const auto& section : sectionButtons)
        configureSectionButton (this->*section.button, loadResourceImage (section.overImage),
                                loadResourceImage (section.onImage), false);

    const auto addKnob = [this] (Rotary& knob) {
        // Shows the value popup while dragging and on hover, inside this editor, hiding it after
        // 2000 ms.
        knob.setPopupDisplayEnabled (true, true, this, 2000);
        addAndMakeVisible (knob);
    };
    // The main and gain knobs are added after the reverb buttons, which places them above those
    // buttons.
    for (auto* knob : { &band1Knob, &band2Knob, &band3Knob, &airKnob, &deesserKnob, &chorusKnob, &driveKnob,
                        &telephoneKnob, &doublerKnob, &delayMixKnob, &delayFeedbackKnob, &delayFilterKnob,
                        &reverbShortKnob, &reverbSmallKnob, &reverbBigKnob, &reverbLushKnob })
        addKnob (*knob);

    for (const auto& reverb : reverbButtons)
    {
        const auto image = loadResourceImage (reverb.image);
        // Both states get the same image. flag true greys the hover image, so an off button stays
        // dim under the mouse.
        configureSectionButton (this->*reverb.button, image, image, true);
    }

    for (auto* knob : { &inputGainKnob, &outputGainKnob, &mainKnob })
        addKnob (*knob);

    // The face follows the main knob.
    mainKnob.onValueChange = [this] { repaint(); };

    // face_0 to face_6 match the 0 to 6 range of faceIndexFor. paintFace skips any image that
    // fails to load.
    for (int i = 0; i < 7; ++i)
        faceImages.push_back (loadResourceImage (("face_" + juce::String (i) + "_png").toRawUTF8()));

    pingPongOnImage = loadResourceImage ("button_on_png");
    pingPongOffImage = loadResourceImage ("button_off_png");
    // Normal shows the off image and down shows the on image. With the over image left empty,
    // hover falls back to the normal image. A toggled-on ImageButton draws its down image.
    pingPongButton.setImages (true, true, true,
                              pingPongOffImage, 1.0f, noOverlay,
                              juce::Image(), 1.0f, noOverlay,
                              pingPongOnImage, 1.0f, noOverlay,
                              0.0f);
    pingPongButton.setClickingTogglesState (true);

    addAndMakeVisible (pingPongButton);
    addAndMakeVisible (delayTimeButton);
    delayTimeButton.getProperties().set ("component_cursor", true);
    pingPongButton.getProperties().set ("component_cursor", true);

    // Added but never made visible. It exists so its toggle state can carry the bypass parameter.
    addChildComponent (bypassButton);

    // The overlay holds a raw pointer to bypassButton and turns bypass off through it.
    bypassedEditor = std::make_unique<BypassedEditor> (loadResourceImage ("bypassed_png"), &bypassButton);
    bypassedEditor->getProperties().set ("main_component", true);
    addAndMakeVisible (*bypassedEditor);
    // Any nonzero raw value of the bypass parameter counts as bypassed.
    bypassedEditor->setVisible (processor.valueTreeState.getRawParameterValue (Ids::bypass)->load() != 0.0f);

    // Ten polls a second for the bypass state and the de-esser light.
    startTimer (100);
    // Lets a click on the bypass button show or hide the overlay at once, without waiting for the
    // timer.
    bypassButton.addListener (this);
    getProperties().set ("main_component", true);
    // The preset bar's change broadcasts carry its scale changes to changeListenerCallback.
    presetMenu.addChangeListener (this);

    // Last, so that the light shows above everything, the overlay included.
    addAndMakeVisible (deesserLight);
}

AureloEditor::~AureloEditor()
{
    // Stopped first, so no tick runs while members are being destroyed.
    stopTimer();
    presetMenu.removeAllChangeListeners();
}

// Normal shows secondImage greyed, and hover shows firstImage, greyed when flag is set. Down and
// toggled-on show secondImage plain, so an on button looks brighter than an off one.
void AureloEditor::setSectionImages (juce::ImageButton& button, const juce::Image& firstImage,
                                     const juce::Image& secondImage, bool flag)
{
    button.setImages (false, true, false,
                      secondImage, 1.0f, greyOverlay,
                      firstImage, 1.0f, flag ? greyOverlay : noOverlay,
                      secondImage, 1.0f, noOverlay,
                      0.0f);
}

// Every section and reverb button is made a toggle with the same two properties, and is added as a
// visible child in call order.
void AureloEditor::configureSectionButton (juce::ImageButton& button, const juce::Image& firstImage,
                                           const juce::Image& secondImage, bool flag)
{
    setSectionImages (button, firstImage, secondImage, flag);
    button.setClickingTogglesState (true);
    addAndMakeVisible (button);
    button.getProperties().set ("style_text", true);
    button.getProperties().set ("component_cursor", true);
}

// Must run after setBounds, because the image is resampled to the button's current size. Normal
// and hover are greyed and on is plain.
void AureloEditor::setScaledImages (juce::ImageButton& button, const juce::Image& image)
{
    const auto scaled = resizeImageHighQuality (image, button.getWidth(), button.getHeight());
    button.setImages (false, true, false,
                      scaled, 1.0f, greyOverlay,
                      scaled, 1.0f, greyOverlay,
                      scaled, 1.0f, noOverlay,
                      0.0f);
}

// Integer bounds that cover the float square. For example, x 10.4 and side 20.3 give x 10 and
// width ceil(20.7) = 21. The fractional offset 0.4 and the side are stored for the look-and-feel.
void AureloEditor::placeKnob (Rotary& knob, juce::Rectangle<float> square)
{
    const float px = square.getX();
    const float py = square.getY();
    const float side = square.getWidth();

    const float x = std::floor (px);
    const float y = std::floor (py);
    knob.setBounds (static_cast<int> (x), static_cast<int> (y),
                    static_cast<int> (std::ceil (side + px - x)), static_cast<int> (std::ceil (side + py - y)));

    // The look-and-feel draws the knob in this square at this sub-pixel offset.
    auto& properties = knob.getProperties();
    properties.set ("float_x", static_cast<double> (px - x));
    properties.set ("float_y", static_cast<double> (py - y));
    properties.set ("float_width", static_cast<double> (side));
    properties.set ("float_height", static_cast<double> (side));
}

void AureloEditor::resized()
{
    // Every rectangle below comes from this layout at the current size.
    const EditorLayout layout (getWidth(), getHeight());

    // Rescales only when there is no image yet or the width has changed, so other resizes reuse
    // the scaled copy.
    if (! backgroundScaled.isValid() || backgroundScaled.getWidth() != getWidth())
        backgroundScaled = resizeImageHighQuality (background, getWidth(), getHeight());

    // The overlay covers the whole editor.
    bypassedEditor->setBounds (0, 0, getWidth(), getHeight());

    for (const auto& knob : knobPlaces)
        placeKnob (this->*knob.knob, layout.knobSquare (knob.place));

    delayTimeButton.setBounds (layout.delayStepper());
    pingPongButton.setBounds (layout.pingPongButton());

    // Indices 0 to 3 follow the table order, Short to Lush, which the layout's reverb positions
    // share.
    int reverbIndex = 0;
    for (const auto& reverb : reverbButtons)
    {
        auto& button = this->*reverb.button;
        button.setBounds (layout.reverbButton (reverbIndex++));
        // The image is reloaded at full size on each resize and resampled once to the button, so
        // repeated resizes do not compound loss.
        setScaledImages (button, loadResourceImage (reverb.image));
    }

    // Both section images are rescaled to the new button size. flag stays false, as in the
    // constructor.
    for (const auto& section : sectionButtons)
    {
        auto& button = this->*section.button;
        button.setBounds (layout.sectionButton (section.place));
        setSectionImages (button,
                          resizeImageHighQuality (loadResourceImage (section.overImage), button.getWidth(), button.getHeight()),
                          resizeImageHighQuality (loadResourceImage (section.onImage), button.getWidth(), button.getHeight()),
                          false);
    }

    inputMeter.setBounds (layout.inputMeter());
    outputMeter.setBounds (layout.outputMeter());
    presetMenu.setBounds (layout.presetBar());
    // Stored for mouseDown to test presses against.
    logoArea = layout.logoArea();

    // The bar has been laid out with its previous scale; it takes the processor's now,
    // and is laid out once more when that differs, so an editor opened at another
    // scale does not show the preset name at the old size.
    if (presetMenu.uiScale != processor.uiScale)
    {
        presetMenu.uiScale = processor.uiScale;
        presetMenu.resized();
    }

    deesserLight.setBounds (layout.deesserLight());
}

// Cuts the value into seven bands 0.2 wide. For example, 0.5 gives 3, values at or below 0 give 0,
// and anything from 0.99 up gives 6.
int AureloEditor::faceIndexFor (double v) noexcept
{
    if (v <= 0.0)
        return 0;
    if (v < 0.2f)
        return 1;
    if (v < 0.4f)
        return 2;
    if (v < 0.6f)
        return 3;
    if (v < 0.8f)
        return 4;
    if (v < 0.99f)
        return 5;
    return 6;
}

void AureloEditor::paintFace (juce::Graphics& g)
{
    // The index is checked against the loaded faces and their validity before drawing, so a
    // missing face draws nothing.
    const auto index = static_cast<size_t> (faceIndexFor (mainKnob.getValue()));
    if (index < faceImages.size() && faceImages[index].isValid())
        g.drawImage (faceImages[index], getLocalBounds().toFloat(), juce::RectanglePlacement::xLeft);
}

void AureloEditor::paint (juce::Graphics& g)
{
    // The children paint after this, so the face and background lie beneath every control.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    if (backgroundScaled.isValid())
        g.drawImage (backgroundScaled, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    paintFace (g);
}

void AureloEditor::timerCallback()
{
    // The raw value also catches a host-side bypass that sent no button notification.
    bypassedEditor->setVisible (processor.valueTreeState.getRawParameterValue (Ids::bypass)->load() != 0.0f);

    // A threshold at or below 0 is taken as de-esser off, and the light is put out.
    if (processor.valueTreeState.getRawParameterValue (Ids::deesserThreshold)->load() <= 0.0f)
    {
        deesserLight.setLevel (0.0f);
        return;
    }

    const auto& reduction = processor.deEsser.gainReductionDb;
    // Each row of two readings is averaged and its sign flipped. For example, -2 and -4 dB give 3,
    // which lights the LED to 0.75.
    const float a = -(reduction[0][0].load() + reduction[0][1].load()) * 0.5f;
    const float b = -(reduction[1][0].load() + reduction[1][1].load()) * 0.5f;
    // 4 dB of reduction lights the LED fully.
    deesserLight.setLevel (juce::jlimit (0.0f, 1.0f, juce::jmax (a, b) * 0.25f));
}

void AureloEditor::mouseDown (const juce::MouseEvent& event)
{
    // Presses on child controls also reach here through listeners. Only presses on the editor's
    // own surface count.
    if (event.eventComponent != this)
        return;

    if (EditorLayout (getWidth(), getHeight()).bypassHotArea().contains (event.position.roundToInt()))
        bypassButton.setToggleState (true, juce::sendNotificationSync);

    if (logoArea.toFloat().contains (event.position))
        juce::URL (WebAddresses::socialPage).launchInDefaultBrowser();
}

void AureloEditor::buttonClicked (juce::Button* button)
{
    // The overlay follows the hidden button's state, whichever side changed it.
    if (button == &bypassButton)
        bypassedEditor->setVisible (bypassButton.getToggleState());
}

void AureloEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Only the preset bar's broadcasts carry a new scale.
    if (source != &presetMenu)
        return;

    processor.uiScale = presetMenu.uiScale;
    // The scale is stored in the processor first, so anything reacting to this broadcast reads the
    // new value.
    sendChangeMessage();
}
} // namespace brumo
