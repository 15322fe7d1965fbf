/*
 * Draws a rounded bar whose filled length tracks a smoothed RMS reading. A 40 ms timer repaints,
 * and each paint advances the smoothing low-pass by one step before converting the result to
 * decibels.
 */
#include "editor/LevelMeter.h"

#include <cmath>

namespace brumo
{
namespace
{
const juce::Colour wellColour { 0xff470d10 };
const juce::Colour barColour { 0xffffaf06 };
constexpr double frameRate = 25.0; // one filter step per paint, 40 ms apart
} // namespace

LevelMeter::LevelMeter (LevelMeasurement& measurement, int anchorSide)
    : source (measurement), anchor (anchorSide)
{
    // The filter runs at 25 samples per second to match the timer, so the 7.5 Hz cutoff is
    // measured in paint steps; any extra repaint also advances it.
    smoother.prepare ({ frameRate, 1, 1 });
    smoother.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    smoother.setCutoffFrequency (7.5f);
    startTimer (40);
}

LevelMeter::~LevelMeter() = default;

void LevelMeter::timerCallback() { repaint(); }

void LevelMeter::resized() { barArea = getLocalBounds(); }

void LevelMeter::paint (juce::Graphics& g)
{
    const auto area = barArea.toFloat();
    const float x = area.getX(), y = area.getY(), width = area.getWidth(), height = area.getHeight();

    const float wellHeight = juce::jmax (height - 1.0f, 0.0f);
    g.setColour (wellColour);
    g.fillRoundedRectangle (x, y + 0.5f, width, wellHeight, wellHeight * 0.5f);

    const float level = smoother.processSample (0, source.rms.load());

    // NaN, zero and negative levels all read as the bottom of the scale.
    float dB = level > 0.0f ? juce::jmax (20.0f * std::log10 (level), -100.0f) : -50.0f;
    dB = juce::jlimit (-50.0f, 0.0f, dB);

    // The unfilled length is width times -dB / 50: with width 100, -25 dB leaves 50 unfilled and 0
    // dB leaves none.
    const float unfilled = width + (dB + 50.0f) * (0.0f - width) / 50.0f;

    g.setColour (barColour);
    // Any anchor other than 0 or 1 draws only the well.
    if (anchor == 1)
        g.fillRoundedRectangle (x, y, juce::jmax (width - unfilled, 0.0f), height, height * 0.5f);
    else if (anchor == 0)
        g.fillRoundedRectangle (x + unfilled, y, juce::jmax ((x + width) - (x + unfilled), 0.0f), height, height * 0.5f);
}
} // namespace brumo
