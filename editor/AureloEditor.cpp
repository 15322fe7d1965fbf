#include "editor/AureloEditor.h"

#include "editor/BypassHotArea.h"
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

const juce::Colour greyOverlay { 0xff808080 };
const juce::Colour noOverlay { 0x00ffffff };

juce::StringArray noteValueLabels()
{
    return { "1/32T", "1/32", "1/32D", "1/16T", "1/16", "1/16D", "1/8T", "1/8", "1/8D", "1/4T", "1/4",
             "1/4D",  "1/2T", "1/2",   "1/2D",  "1/1T", "1/1",   "1/1D", "2/1T", "2/1",  "2/1D" };
}

// A constant of the 903 x 529 design written as a fraction: its nearest float.
constexpr float fraction (double numerator, double denominator)
{
    return static_cast<float> (numerator / denominator);
}

std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attach (PluginProcessor& processor,
                                                                              const juce::String& id,
                                                                              juce::Button& button)
{
    return std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.valueTreeState, id, button);
}

juce::Rectangle<int> rounded (float x, float y, float w, float h)
{
    return { juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (w), juce::roundToInt (h) };
}

struct SectionImages
{
    const char* over;
    const char* on;
};
} // namespace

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
    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);
    addAndMakeVisible (presetMenu);

    configureSectionButton (eqSectionButton, loadResourceImage ("EQ_over_png"), loadResourceImage ("EQ_on_png"), false);
    configureSectionButton (fxSectionButton, loadResourceImage ("FX_over_png"), loadResourceImage ("FX_on_png"), false);
    configureSectionButton (delaySectionButton, loadResourceImage ("DLY_over_png"), loadResourceImage ("DLY_on_png"), false);
    configureSectionButton (reverbSectionButton, loadResourceImage ("REV_over_png"), loadResourceImage ("REV_on_png"), false);

    const auto addKnob = [this] (Rotary& knob) {
        knob.setPopupDisplayEnabled (true, true, this, 2000);
        addAndMakeVisible (knob);
    };
    for (auto* knob : { &band1Knob, &band2Knob, &band3Knob, &airKnob, &deesserKnob, &chorusKnob, &driveKnob,
                        &telephoneKnob, &doublerKnob, &delayMixKnob, &delayFeedbackKnob, &delayFilterKnob,
                        &reverbShortKnob, &reverbSmallKnob, &reverbBigKnob, &reverbLushKnob })
        addKnob (*knob);

    for (auto [button, name] : { std::pair { &reverbShortButton, "short_ON_png" }, std::pair { &reverbSmallButton, "small_ON_png" },
                                 std::pair { &reverbBigButton, "big_ON_png" }, std::pair { &reverbLushButton, "lush_ON_png" } })
    {
        const auto image = loadResourceImage (name);
        configureSectionButton (*button, image, image, true);
    }

    for (auto* knob : { &inputGainKnob, &outputGainKnob, &mainKnob })
        addKnob (*knob);

    // The face follows the main knob.
    mainKnob.onValueChange = [this] { repaint(); };

    for (int i = 0; i < 7; ++i)
        faceImages.push_back (loadResourceImage (("face_" + juce::String (i) + "_png").toRawUTF8()));

    pingPongOnImage = loadResourceImage ("button_on_png");
    pingPongOffImage = loadResourceImage ("button_off_png");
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

    addChildComponent (bypassButton);

    bypassedEditor = std::make_unique<BypassedEditor> (loadResourceImage ("bypassed_png"), &bypassButton);
    bypassedEditor->getProperties().set ("main_component", true);
    addAndMakeVisible (*bypassedEditor);
    bypassedEditor->setVisible (processor.valueTreeState.getRawParameterValue (Ids::bypass)->load() != 0.0f);

    startTimer (100);
    bypassButton.addListener (this);
    getProperties().set ("main_component", true);
    presetMenu.addChangeListener (this);

    // Last, so that the light shows above everything, the overlay included.
    addAndMakeVisible (deesserLight);
}

AureloEditor::~AureloEditor()
{
    stopTimer();
    presetMenu.removeAllChangeListeners();
}

void AureloEditor::setSectionImages (juce::ImageButton& button, const juce::Image& firstImage,
                                     const juce::Image& secondImage, bool flag)
{
    button.setImages (false, true, false,
                      secondImage, 1.0f, greyOverlay,
                      firstImage, 1.0f, flag ? greyOverlay : noOverlay,
                      secondImage, 1.0f, noOverlay,
                      0.0f);
}

void AureloEditor::configureSectionButton (juce::ImageButton& button, const juce::Image& firstImage,
                                           const juce::Image& secondImage, bool flag)
{
    setSectionImages (button, firstImage, secondImage, flag);
    button.setClickingTogglesState (true);
    addAndMakeVisible (button);
    button.getProperties().set ("style_text", true);
    button.getProperties().set ("component_cursor", true);
}

void AureloEditor::setScaledImages (juce::ImageButton& button, const juce::Image& image)
{
    const auto scaled = resizeImageHighQuality (image, button.getWidth(), button.getHeight());
    button.setImages (false, true, false,
                      scaled, 1.0f, greyOverlay,
                      scaled, 1.0f, greyOverlay,
                      scaled, 1.0f, noOverlay,
                      0.0f);
}

void AureloEditor::placeKnob (Rotary& knob, float fx, float fy, float fw, float fh, float W, float H)
{
    const float px = W * fx;
    const float py = H * fy;
    const float side = juce::jmin (H * fh, W * fw);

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
    const auto W = static_cast<float> (getWidth());
    const auto H = static_cast<float> (getHeight());

    if (! backgroundScaled.isValid() || backgroundScaled.getWidth() != getWidth())
        backgroundScaled = resizeImageHighQuality (background, getWidth(), getHeight());

    bypassedEditor->setBounds (0, 0, getWidth(), getHeight());

    placeKnob (mainKnob, 0.262525f, 0.3324625f, 0.19795f, 0.345075f, W, H);
    placeKnob (band1Knob, 0.60056f, 0.11576f, 0.04588f, 0.07998f, W, H);
    placeKnob (band2Knob, 0.70706f, 0.11576f, 0.04588f, 0.07998f, W, H);
    placeKnob (band3Knob, 0.81306f, 0.11576f, 0.04588f, 0.07998f, W, H);
    placeKnob (airKnob, 0.91956f, 0.11576f, 0.04588f, 0.07998f, W, H);
    placeKnob (deesserKnob, 0.59617f, 0.291645f, 0.04366f, 0.07611f, W, H);
    placeKnob (driveKnob, 0.67817f, 0.291645f, 0.04366f, 0.07611f, W, H);
    placeKnob (telephoneKnob, 0.75987f, 0.291645f, 0.04366f, 0.07611f, W, H);
    placeKnob (doublerKnob, 0.84177f, 0.291645f, 0.04366f, 0.07611f, W, H);
    placeKnob (chorusKnob, 0.92507f, 0.291645f, 0.04366f, 0.07611f, W, H);
    placeKnob (delayMixKnob, 0.61167f, 0.605645f, 0.04366f, 0.07611f, W, H);
    placeKnob (delayFeedbackKnob, 0.74572f, 0.59042f, 0.03256f, 0.05676f, W, H);
    placeKnob (delayFilterKnob, 0.74572f, 0.67002f, 0.03256f, 0.05676f, W, H);

    const float k = (H * 0.064f) * 0.8f;
    {
        const float w = k * 4.0f;
        const float h = w * 0.34f;
        delayTimeButton.setBounds (rounded (0.925f * W - fraction (10, 903) * W - w / 2.0f,
                                            0.647f * H - (0.033f * H) / 2.0f - h / 2.0f, w, h));
    }
    {
        const float s = k * 1.8f;
        pingPongButton.setBounds (rounded (fraction (18, 903) * W + 0.925f * W - s / 2.0f,
                                           (0.033f * H) * 1.7f + 0.647f * H - s / 2.0f, s, s));
    }

    placeKnob (reverbShortKnob, 0.59617f, 0.771945f, 0.04366f, 0.07611f, W, H);
    placeKnob (reverbSmallKnob, 0.70367f, 0.771945f, 0.04366f, 0.07611f, W, H);
    placeKnob (reverbBigKnob, 0.81097f, 0.771945f, 0.04366f, 0.07611f, W, H);
    placeKnob (reverbLushKnob, 0.91707f, 0.771945f, 0.04366f, 0.07611f, W, H);

    {
        const float w = fraction (43.5, 903) * W;
        const float h = fraction (27, 529) * H;
        const float y = 0.856f * H;
        reverbShortButton.setBounds (rounded (0.5935f * W, y, w, h));
        reverbSmallButton.setBounds (rounded (0.702f * W, y, w, h));
        reverbBigButton.setBounds (rounded (0.809f * W, y, w, h));
        reverbLushButton.setBounds (rounded (0.915f * W, y, w, h));
    }
    {
        const float bw = 0.106f * W;
        const float bh = 0.13f * H;
        eqSectionButton.setBounds (rounded (0.5205f * W - bw / 2.0f, 0.159f * H + 0.1f * bh - bh / 2.0f, bw, bh));
        fxSectionButton.setBounds (rounded (0.5458f * W - bw / 2.0f, 0.329f * H + 0.134f * bh - bh / 2.0f, bw, bh));
        delaySectionButton.setBounds (rounded (0.553f * W - bw / 2.0f, 0.125f * bh + 0.647f * H - bh / 2.0f, bw, bh));
        reverbSectionButton.setBounds (rounded (0.528f * W - bw / 2.0f, 0.811f * H + 0.17f * bh - bh / 2.0f, bw, bh));
    }

    placeKnob (inputGainKnob, 0.31718f, 0.94508f, 0.02664f, 0.04644f, W, H);
    placeKnob (outputGainKnob, 0.68018f, 0.94508f, 0.02664f, 0.04644f, W, H);

    inputMeter.setBounds (rounded (fraction (11, 903) * W, fraction (510, 529) * H, fraction (269, 903) * W,
                                   fraction (9, 529) * H));
    outputMeter.setBounds (rounded (fraction (646, 903) * W, fraction (510, 529) * H, fraction (248, 903) * W,
                                    fraction (9, 529) * H));
    presetMenu.setBounds (rounded (fraction (555, 903) * W, fraction (9, 529) * H, fraction (339, 903) * W,
                                   fraction (29, 529) * H));
    logoArea = rounded (fraction (782, 903) * W, fraction (277, 529) * H, fraction (89, 903) * W, fraction (26, 529) * H);

    // The bar has been laid out with its previous scale; it takes the processor's now,
    // and is laid out once more when that differs, so an editor opened at another
    // scale does not show the preset name at the old size.
    if (presetMenu.uiScale != processor.uiScale)
    {
        presetMenu.uiScale = processor.uiScale;
        presetMenu.resized();
    }

    const SectionImages sections[] = { { "EQ_over_png", "EQ_on_png" }, { "FX_over_png", "FX_on_png" },
                                       { "DLY_over_png", "DLY_on_png" }, { "REV_over_png", "REV_on_png" } };
    juce::ImageButton* sectionButtons[] = { &eqSectionButton, &fxSectionButton, &delaySectionButton, &reverbSectionButton };
    for (size_t i = 0; i < 4; ++i)
    {
        auto& button = *sectionButtons[i];
        setSectionImages (button,
                          resizeImageHighQuality (loadResourceImage (sections[i].over), button.getWidth(), button.getHeight()),
                          resizeImageHighQuality (loadResourceImage (sections[i].on), button.getWidth(), button.getHeight()),
                          false);
    }

    setScaledImages (reverbShortButton, loadResourceImage ("short_ON_png"));
    setScaledImages (reverbSmallButton, loadResourceImage ("small_ON_png"));
    setScaledImages (reverbBigButton, loadResourceImage ("big_ON_png"));
    setScaledImages (reverbLushButton, loadResourceImage ("lush_ON_png"));

    const int d = juce::roundToInt (juce::jmin (0.006f * H, 0.006f * W));
    const float half = static_cast<float> (d) / 2.0f;
    deesserLight.setBounds (juce::roundToInt (0.595f * W - half), juce::roundToInt (0.29f * H - half), d, d);
}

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
    const auto index = static_cast<size_t> (faceIndexFor (mainKnob.getValue()));
    if (index < faceImages.size() && faceImages[index].isValid())
        g.drawImage (faceImages[index], getLocalBounds().toFloat(), juce::RectanglePlacement::xLeft);
}

void AureloEditor::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    if (backgroundScaled.isValid())
        g.drawImage (backgroundScaled, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    paintFace (g);
}

void AureloEditor::timerCallback()
{
    // The raw value also catches a host-side bypass that sent no button notification.
    bypassedEditor->setVisible (processor.valueTreeState.getRawParameterValue (Ids::bypass)->load() != 0.0f);

    if (processor.valueTreeState.getRawParameterValue (Ids::deesserThreshold)->load() <= 0.0f)
    {
        deesserLight.setLevel (0.0f);
        return;
    }

    const auto& reduction = processor.deEsser.gainReductionDb;
    const float a = -(reduction[0][0].load() + reduction[0][1].load()) * 0.5f;
    const float b = -(reduction[1][0].load() + reduction[1][1].load()) * 0.5f;
    // 4 dB of reduction lights the LED fully.
    deesserLight.setLevel (juce::jlimit (0.0f, 1.0f, juce::jmax (a, b) * 0.25f));
}

void AureloEditor::mouseDown (const juce::MouseEvent& event)
{
    if (event.eventComponent != this)
        return;

    if (bypassHotArea (getWidth(), getHeight()).contains (event.position.roundToInt()))
        bypassButton.setToggleState (true, juce::sendNotificationSync);

    if (logoArea.toFloat().contains (event.position))
        juce::URL (WebAddresses::socialPage).launchInDefaultBrowser();
}

void AureloEditor::buttonClicked (juce::Button* button)
{
    if (button == &bypassButton)
        bypassedEditor->setVisible (bypassButton.getToggleState());
}

void AureloEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &presetMenu)
        return;

    processor.uiScale = presetMenu.uiScale;
    sendChangeMessage();
}
} // namespace brumo
