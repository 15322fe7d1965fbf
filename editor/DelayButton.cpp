/*
 * Shows labels[index] on a label plate between two image arrow buttons. Each arrow click moves
 * index with wrap-around, then calls onChange and repaints. resized divides the width into the two
 * arrows and the plate, and paint draws the plate and centred text sized to the width.
 */
#include "editor/DelayButton.h"

#include "editor/ResourceImage.h"

namespace brumo
{
namespace
{
// The up image serves as both normal and hover, and the down image shows while pressed.
void setArrowImages (juce::ImageButton& button, const char* upImage, const char* downImage)
{
    const juce::Colour none (0x00ffffff);
    const auto up = loadResourceImage (upImage);
    button.setImages (false, true, false,
                      up, 1.0f, none,
                      up, 1.0f, none,
                      loadResourceImage (downImage), 1.0f, none,
                      0.0f);
}
} // namespace

DelayButton::DelayButton (int initialIndex, juce::StringArray labelTexts)
    : index (initialIndex), labels (std::move (labelTexts))
{
    labelImage = loadResourceImage ("delay_label_png");

    leftButton.onClick = [this] { previous(); };
    setArrowImages (leftButton, "delay_left_up_png", "delay_left_down_png");
    rightButton.onClick = [this] { next(); };
    setArrowImages (rightButton, "delay_right_up_png", "delay_right_down_png");

    addAndMakeVisible (leftButton);
    addAndMakeVisible (rightButton);
    leftButton.getProperties().set ("component_cursor", true);
    rightButton.getProperties().set ("component_cursor", true);
}

DelayButton::~DelayButton() = default;

void DelayButton::next()
{
    // Wraps past the end. For example, with 21 labels, index 20 steps to 0.
    index = index < labels.size() - 1 ? index + 1 : 0;
    stepped();
}

void DelayButton::previous()
{
    // Wraps below zero to the last label.
    index = index > 0 ? index - 1 : labels.size() - 1;
    stepped();
}

void DelayButton::stepped()
{
    // Fires before the repaint, so the attachment can push the new index to the parameter.
    if (onChange)
        onChange();
    repaint();
}

void DelayButton::resized()
{
    const auto W = static_cast<float> (getWidth());
    const auto H = static_cast<float> (getHeight());
    // Each arrow gets 27% of the width, or whatever remains if that is less.
    const float a = W * 0.27f;

    // For example, at width 108 the left arrow is 29.16 wide and the right one starts at 78.84.
    // That leaves a 49.68 plate, widened by 3.97 on each side.
    const float lw = juce::jmin (W, a);
    leftButton.setBounds (0, 0, juce::roundToInt (lw), juce::roundToInt (H));

    const float rest = W - lw;
    const float rw = juce::jmin (rest, a);
    rightButton.setBounds (juce::roundToInt (lw + rest - rw), 0, juce::roundToInt (rw), juce::roundToInt (H));

    // The plate reaches a little under both arrows.
    const float m = rest - rw;
    const float t = m * 0.08f;
    labelArea = { lw - t, 0.0f, juce::jmax (m + 2.0f * t, 0.0f), juce::jmax (H, 0.0f) };
}

juce::Font DelayButton::getLabelFont() const
{
    // Scales linearly with width. For example, a 216-pixel stepper gets 24 points.
    return juce::Font().withPointHeight (static_cast<float> (getWidth()) / 108.0f * 12.0f);
}

void DelayButton::paint (juce::Graphics& g)
{
    if (labelImage.isValid())
        g.drawImage (labelImage, labelArea, juce::RectanglePlacement::stretchToFit);

    g.setFont (getLabelFont());
    g.setColour (juce::Colour (0xff000000));
    // An index outside the labels draws an empty string.
    const auto text = juce::isPositiveAndBelow (index, labels.size()) ? labels[index] : juce::String();
    // Raised by 5% of the height within the plate.
    g.drawText (text, labelArea.translated (0.0f, -0.05f * static_cast<float> (getHeight())),
                juce::Justification::centred, true);
}
} // namespace brumo
