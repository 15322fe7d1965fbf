#pragma once

#include "editor/BypassedEditor.h"
#include "editor/DelayButton.h"
#include "editor/DelayButtonAttachment.h"
#include "editor/LedIndicator.h"
#include "editor/LevelMeter.h"
#include "editor/PresetMenu.h"
#include "editor/Rotary.h"
#include "engine/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace brumo
{
// The main editor: the whole face drawn for 903 x 529 and laid out for any size,
// every control attached to its parameter, the meters, the de-esser light, the
// bypass overlay and the preset bar. Members are declared in construction order;
// the order of the add-child calls in the constructor is the stacking order.
struct AureloEditor : public juce::Component,
                      public juce::ChangeListener,
                      public juce::ChangeBroadcaster,
                      public juce::Button::Listener,
                      public juce::Timer
{
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    explicit AureloEditor (PluginProcessor& processor);
    ~AureloEditor() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;

    // Which of the seven faces the main knob's value shows.
    static int faceIndexFor (double mainValue) noexcept;

    PluginProcessor& processor;
    juce::Rectangle<int> logoArea;
    std::vector<juce::Image> faceImages;
    LevelMeter inputMeter;
    LevelMeter outputMeter;
    PresetMenu presetMenu;
    juce::Image background;
    juce::Image backgroundScaled;
    juce::Image pingPongOnImage, pingPongOffImage;
    juce::ImageButton pingPongButton { "Ping Pong" };
    DelayButton delayTimeButton;
    DelayButtonAttachment delayTimeAttachment;
    Rotary mainKnob;
    juce::ImageButton eqSectionButton;
    Rotary band1Knob, band2Knob, band3Knob, airKnob;
    juce::ImageButton fxSectionButton;
    Rotary deesserKnob;
    LedIndicator deesserLight;
    Rotary chorusKnob, driveKnob, telephoneKnob, doublerKnob;
    juce::ImageButton delaySectionButton;
    Rotary delayMixKnob;
    Rotary delayFeedbackKnob, delayFilterKnob;
    juce::ImageButton reverbSectionButton;
    Rotary reverbShortKnob, reverbSmallKnob, reverbBigKnob, reverbLushKnob;
    Rotary inputGainKnob, outputGainKnob;
    juce::ImageButton reverbShortButton, reverbSmallButton, reverbBigButton, reverbLushButton;
    std::unique_ptr<ButtonAttachment> pingPongAttachment;
    std::unique_ptr<ButtonAttachment> eqSectionAttachment, fxSectionAttachment, delaySectionAttachment,
        reverbSectionAttachment;
    std::unique_ptr<ButtonAttachment> reverbShortAttachment, reverbSmallAttachment, reverbBigAttachment,
        reverbLushAttachment;
    std::unique_ptr<BypassedEditor> bypassedEditor;
    juce::TextButton bypassButton; // never shown; mirrors the bypass parameter
    std::unique_ptr<ButtonAttachment> bypassAttachment;

private:
    void configureSectionButton (juce::ImageButton& button, const juce::Image& firstImage,
                                 const juce::Image& secondImage, bool flag);
    void setSectionImages (juce::ImageButton& button, const juce::Image& firstImage,
                           const juce::Image& secondImage, bool flag);
    void setScaledImages (juce::ImageButton& button, const juce::Image& image);
    static void placeKnob (Rotary& knob, juce::Rectangle<float> square);
    void paintFace (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AureloEditor)
};
} // namespace brumo
