#include "editor/BypassedEditor.h"

#include "editor/EditorLayout.h"
#include "editor/ImageResizer.h"

namespace brumo
{
BypassedEditor::BypassedEditor (juce::Image overlayImage, juce::Button* button)
    : image (std::move (overlayImage)), bypassButton (button)
{
}

BypassedEditor::~BypassedEditor() = default;

void BypassedEditor::resized()
{
    // Only a new width rescales; the editor keeps its aspect ratio.
    if (! scaledImage.isValid() || scaledImage.getWidth() != getWidth())
        scaledImage = resizeImageHighQuality (image, getWidth(), getHeight());
}

void BypassedEditor::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    if (scaledImage.isValid())
        g.drawImage (scaledImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void BypassedEditor::mouseDown (const juce::MouseEvent& event)
{
    // Every press stops here, so nothing beneath the overlay reacts while bypassed.
    if (bypassButton != nullptr && EditorLayout (getWidth(), getHeight()).bypassHotArea().contains (event.position.roundToInt()))
        bypassButton->setToggleState (false, juce::sendNotificationSync);
}
} // namespace brumo
