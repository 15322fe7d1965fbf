/*
 * Tests of ReverbSlot: its dry path against the mix balance before the plate's first output, a
 * mono block against channel 0 of a stereo block with two equal channels, clamping of out-of-range
 * plate settings, bounded tails of similar length at low sample rates, and a reset that leaves
 * exact silence. Each test prepares a slot, calls setup with one of the small, big or lush
 * presets, then processes seeded noise in place through processInBlocks.
 */
#include "engine/reverb/ReverbSlot.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/SeededNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// Splits the buffer into consecutive sub-blocks of blockSize and processes them in place; the last
// one may be shorter. For example, 28000 samples in blocks of 512 give 54 full blocks and a final
// block of 352.
void processInBlocks (brumo::ReverbSlot& slot, juce::AudioBuffer<float>& buffer, int blockSize)
{
    juce::dsp::AudioBlock<float> whole (buffer);
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        slot.process (whole.getSubBlock (static_cast<size_t> (start),
                                         static_cast<size_t> (std::min (blockSize, buffer.getNumSamples() - start))));
}

// The plate's output starts 394 samples after its input at 44.1 kHz, so up to
// there a slot's output is its dry path alone.
TEST (ReverbSlot, DryPathFollowsTheBalancedMix)
{
    // Samples 0 to 393 of the output contain only the dry path. This is the range checked when the
    // mix is above zero.
    constexpr int plateOnset = 394;

    // Each row pairs a mix with the dry gain expected at that mix. A mix of 1 removes the dry path
    // entirely, while 0.5 and 0 both keep it at unity.
    struct Row
    {
        float mix;
        float dryGain;
    };
    for (const auto row : { Row { 1.0f, 0.0f }, Row { 0.5f, 1.0f }, Row { 0.0f, 1.0f } })
    {
        // Every preset must give the same dry behaviour, so the whole table runs once per preset.
        for (const auto& settings : { brumo::ReverbSlotSettings::small(), brumo::ReverbSlotSettings::big(),
                                      brumo::ReverbSlotSettings::lush() })
        {
            brumo::ReverbSlot slot;
            slot.prepare ({ 44100.0, 128, 2 });
            auto s = settings;
            s.mix = row.mix;
            slot.setup (s);
            slot.reset(); // the mixer glides to a new balance; start there

            // The output starts as a copy of the input and is processed in place, so the input
            // stays unchanged for the exact comparison below.
            const auto input = aurelo::test::seededNoise (2, 2048, 7, 0.5f);
            auto output = input;
            processInBlocks (slot, output, 128);

            // The peak at unity gain and the gains of 1 pass the dry path bit for bit.
            const int checked = row.mix == 0.0f ? output.getNumSamples() : plateOnset;
            // With a mix of 0 there is no wet signal, so every sample is checked. Otherwise only
            // the samples before the plate's onset are checked.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < checked; ++i)
                    ASSERT_EQ (output.getSample (c, i), row.dryGain * input.getSample (c, i))
                        << "mix " << row.mix << " channel " << c << " sample " << i;

            // The dry check alone would also pass if the reverb were silent. This requires audible
            // wet output in the 1000 samples from the onset.
            if (row.mix > 0.0f)
            {
                EXPECT_GT (output.getMagnitude (0, plateOnset, 1000), 1.0e-3f) << row.mix;
            }
        }
    }
}

TEST (ReverbSlot, MonoBlockRunsEveryStageOnItsOnlyChannel)
{
    // Both slots use the same settings and the same 256-sample blocks, so the only difference
    // between them is the channel count.
    brumo::ReverbSlot stereo, mono;
    for (auto* slot : { &stereo, &mono })
    {
        slot->prepare ({ 44100.0, 256, 2 });
        slot->setup (brumo::ReverbSlotSettings::big());
    }

    const auto input = aurelo::test::seededNoise (1, 4096, 8, 0.5f);
    juce::AudioBuffer<float> both (2, 4096);
    both.copyFrom (0, 0, input, 0, 0, 4096);
    both.copyFrom (1, 0, input, 0, 0, 4096);
    // Both channels of `both` hold the same noise as `single`. A mono block must then give exactly
    // the stereo block's channel 0.
    auto single = input;

    processInBlocks (stereo, both, 256);
    processInBlocks (mono, single, 256);

    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (single.getSample (0, i), both.getSample (0, i)) << i;
    // Equal outputs would prove nothing if both were silent, so the mono output must also carry
    // signal.
    EXPECT_GT (single.getMagnitude (0, 0, 4096), 1.0e-3f);
}

TEST (ReverbSlot, ClampsThePlateSettingsItMust)
{
    brumo::ReverbSlot slot;
    slot.prepare ({ 48000.0, 64, 2 });

    // Damping, decay, bandwidth and the diffusions are pushed outside 0 to 1 on both sides. The
    // plate must clamp them to the nearest bound, and decayDiffusion1's 0.25 lies in range and
    // must pass unchanged.
    auto s = brumo::ReverbSlotSettings::lush();
    s.damping = -0.5f;
    s.decay = 1.5f;
    s.inputDiffusion1 = 2.0f;
    s.inputDiffusion2 = -1.0f;
    s.decayDiffusion1 = 0.25f;
    s.decayDiffusion2 = 7.0f;
    s.bandwidth = -0.1f;
    s.modulationDepth = 3.0f;
    s.modulationRate = -2.0f;
    slot.setup (s);

    const auto& plate = slot.getPlate();
    EXPECT_EQ (plate.getDamping(), 0.0f);
    EXPECT_EQ (plate.getDecay(), 1.0f);
    EXPECT_EQ (plate.getInputDiffusion1(), 1.0f);
    EXPECT_EQ (plate.getInputDiffusion2(), 0.0f);
    EXPECT_EQ (plate.getDecayDiffusion1(), 0.25f);
    EXPECT_EQ (plate.getDecayDiffusion2(), 1.0f);
    EXPECT_EQ (plate.getBandwidth(), 0.0f);
    // The modulation settings are not clamped: a depth of 3 and a rate of -2 must reach the plate
    // unchanged.
    EXPECT_EQ (plate.getModulationDepth(), 3.0f);
    EXPECT_EQ (plate.getModulationRate(), -2.0f);
}

// Seconds until the 10 ms RMS of channel 0 falls 20 dB below its value at `from`.
double decaySeconds (const juce::AudioBuffer<float>& buffer, double sampleRate, int from)
{
    // The window is 10 ms (441 samples at 44.1 kHz, 80 at 8 kHz) and hops by half its length. The
    // result is -1 if the level never drops by a factor of ten before the buffer ends.
    const int window = static_cast<int> (0.01 * sampleRate);
    const auto level = buffer.getRMSLevel (0, from, window);
    for (int start = from; start + window <= buffer.getNumSamples(); start += window / 2)
        if (buffer.getRMSLevel (0, start, window) < 0.1f * level)
            return (start - from) / sampleRate;
    return -1.0;
}

// Below 22.05 kHz some of the slots' low-pass corners lie above half the rate.
// Each slot must still stay bounded and ring for about as long in seconds as at
// 44.1 kHz: the plate scales its lengths with the rate, but its damping works per
// sample, so at the lowest rates the slots' bands (fixed in Hz) lie further above
// the damping corner and ring somewhat shorter.
TEST (ReverbSlot, EverySlotStaysBoundedAndRingsAsLongAtTheLowestRates)
{
    // Feeds 0.2 s of noise, then silence up to 3.5 s, and measures the decay from the end of the
    // burst. The peak counts any non-finite sample as 1e30, so a NaN or infinity fails the bound
    // of 1.
    const auto ringing = [] (const brumo::ReverbSlotSettings& settings, double sampleRate, float& peak)
    {
        brumo::ReverbSlot slot;
        slot.prepare ({ sampleRate, 512, 2 });
        slot.setup (settings);

        const auto burst = static_cast<int> (0.2 * sampleRate);
        auto buffer = aurelo::test::seededNoise (2, static_cast<int> (3.5 * sampleRate), 10, 0.5f);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (c, burst), buffer.getNumSamples() - burst);
        processInBlocks (slot, buffer, 512);

        peak = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                peak = std::max (peak, std::isfinite (buffer.getSample (c, i)) ? std::abs (buffer.getSample (c, i)) : 1.0e30f);
        return decaySeconds (buffer, sampleRate, burst);
    };

    const std::pair<const char*, brumo::ReverbSlotSettings> slots[] = { { "Small", brumo::ReverbSlotSettings::small() },
                                                                        { "Big", brumo::ReverbSlotSettings::big() },
                                                                        { "Lush", brumo::ReverbSlotSettings::lush() } };
    for (const auto& [name, settings] : slots)
    {
        float peak = 0.0f;
        const auto reference = ringing (settings, 44100.0, peak);
        // The 44.1 kHz tail must itself be measurable. A result of -1 or a near-instant decay
        // would make the ratio bounds below meaningless.
        ASSERT_GT (reference, 0.1) << name;
        for (const double sampleRate : { 8000.0, 11025.0, 16000.0, 22050.0 })
        {
            const auto seconds = ringing (settings, sampleRate, peak);
            EXPECT_LT (peak, 1.0f) << name << " at " << sampleRate << " Hz";
            // For a 1 s reference, each low-rate tail must last between 0.5 s and 1.3 s. A -1
            // result, from a tail that never decays, fails the upper bound.
            EXPECT_GT (seconds, 0.5 * reference) << name << " at " << sampleRate << " Hz";
            EXPECT_LT (seconds, 1.3 * reference) << name << " at " << sampleRate << " Hz";
        }
    }
}

TEST (ReverbSlot, ResetClearsTheTailAndProcessingAllocatesNothing)
{
    brumo::ReverbSlot slot;
    slot.prepare ({ 48000.0, 512, 2 });
    slot.setup (brumo::ReverbSlotSettings::lush());

    auto buffer = aurelo::test::seededNoise (2, 512, 9, 0.5f);
    {
        // Both the eight feeding blocks and the reset fall inside the guard's scope. Each block is
        // processed in place, so every block feeds back the previous block's output.
        aurelo::test::AllocationGuard guard;
        for (int i = 0; i < 8; ++i)
            slot.process (juce::dsp::AudioBlock<float> (buffer));
        // The tail must be audible before the reset, so that the silence afterwards is meaningful.
        EXPECT_GT (buffer.getMagnitude (0, 512), 1.0e-4f);

        slot.reset();
        buffer.clear();
        for (int i = 0; i < 8; ++i)
        {
            slot.process (juce::dsp::AudioBlock<float> (buffer));
            // Exact zeros over eight blocks show that the reset cleared every line, filter and
            // glide inside the slot.
            ASSERT_EQ (buffer.getMagnitude (0, 512), 0.0f);
        }
    }
}
} // namespace
