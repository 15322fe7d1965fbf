/*
 * Checks RmsWindow's ring length at several rates, its reading while the ring is still filling and
 * after it wraps, and a prepare that shrinks the ring past the write position. It then checks that
 * LevelMeasurement publishes the RMS of channel 0 only into rms, and that reset brings that back
 * to zero.
 */
#include "engine/dynamics/LevelMeasurement.h"
#include "engine/dynamics/RmsWindow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::dsp::ProcessSpec specAt (double sampleRate, juce::uint32 channels = 2)
{
    return { sampleRate, 512, channels };
}

TEST (RmsWindow, HoldsThreeTenthsOfASecond)
{
    brumo::RmsWindow window;
    // Before any prepare the length already matches 0.3 s at 44100 Hz: 0.3 × 44100 = 13230.
    EXPECT_EQ (window.getWindowLength(), 13230);

    for (const auto& [rate, length] : { std::pair { 44100.0, 13230 }, { 48000.0, 14400 }, { 96000.0, 28800 }, { 22050.0, 6615 } })
    {
        window.prepare (specAt (rate));
        EXPECT_EQ (window.getWindowLength(), length) << rate;
        EXPECT_EQ (window.window.getNumSamples(), length) << rate;
    }
}

TEST (RmsWindow, ReadsLowUntilTheWindowIsFull)
{
    brumo::RmsWindow window;
    window.prepare (specAt (48000.0, 1));

    // 0.15 s of a constant 0.5: half the slots hold 0.25, the rest count as zeros.
    juce::AudioBuffer<float> buffer (1, 7200);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.5f, 7200);
    juce::dsp::AudioBlock<const float> block (buffer);
    // 7200 of the 14400 slots hold 0.25, so the mean square is 0.125 and its root is 0.5 · √0.5 ≈
    // 0.354.
    EXPECT_NEAR (window.pushAndMeasure (block), 0.5 * std::sqrt (0.5), 1.0e-5);
    EXPECT_NEAR (window.pushAndMeasure (block), 0.5, 1.0e-5);

    // The ring now wraps: a window of 0.5 then 0.3 halves reads their quadratic mean.
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.3f, 7200);
    EXPECT_NEAR (window.pushAndMeasure (block), std::sqrt ((0.25 + 0.09) / 2.0), 1.0e-5);
}

TEST (RmsWindow, ShorterWindowKeepsWritingInside)
{
    brumo::RmsWindow window;
    window.prepare (specAt (96000.0, 1));
    juce::AudioBuffer<float> buffer (1, 20000);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0f, 20000);
    window.pushAndMeasure (juce::dsp::AudioBlock<const float> (buffer));

    // The write position (20000) lies past the new 13230-slot ring.
    window.prepare (specAt (44100.0, 1));
    // 20000 ones are more than the 13230 slots, so every slot holds 1 wherever writing resumes,
    // and the reading is exactly 1.
    EXPECT_FLOAT_EQ (window.pushAndMeasure (juce::dsp::AudioBlock<const float> (buffer)), 1.0f);
}

TEST (LevelMeasurement, MeasuresTheFirstChannelOnly)
{
    brumo::LevelMeasurement level;
    level.prepare (specAt (44100.0));
    EXPECT_EQ (level.rms.load(), 0.0f);

    juce::AudioBuffer<float> buffer (2, 13230);
    buffer.clear();
    for (int i = 0; i < 13230; ++i)
        buffer.setSample (1, i, 0.8f);
    juce::dsp::AudioBlock<float> block (buffer);
    level.measure (juce::dsp::ProcessContextReplacing<float> (block));
    // Only channel 1 carries 0.8, so a reading of 0 shows that channel 1 is ignored.
    EXPECT_EQ (level.rms.load(), 0.0f);

    // A full-window sine of amplitude a reads a / sqrt 2.
    for (int i = 0; i < 13230; ++i)
        buffer.setSample (0, i, 0.6f * std::sin (2.0f * juce::MathConstants<float>::pi * 441.0f * i / 44100.0f));
    level.measure (juce::dsp::ProcessContextReplacing<float> (block));
    EXPECT_NEAR (level.rms.load(), 0.6 / std::sqrt (2.0), 1.0e-4);

    level.reset();
    EXPECT_EQ (level.rms.load(), 0.0f);
    buffer.clear (0, 0, 13229);
    level.measure (juce::dsp::ProcessContextReplacing<float> (block));
    // Only the last sample of channel 0 is left, so the ring holds one nonzero slot out of 13230.
    // The expected value holds only if reset emptied the ring as well as rms.
    EXPECT_NEAR (level.rms.load(), std::abs (buffer.getSample (0, 13229)) / std::sqrt (13230.0), 1.0e-6);
}
} // namespace
