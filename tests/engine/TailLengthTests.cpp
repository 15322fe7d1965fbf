#include "engine/delay/DelayEffectSettings.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/PluginProcessor.h"
#include "engine/TailLength.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ProcessorState.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace
{
namespace id = brumo::ParameterIds;

using Setting = std::pair<juce::String, float>;

struct FixedTempo final : juce::AudioPlayHead
{
    explicit FixedTempo (double bpm) { position.setBpm (bpm); }
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    PositionInfo position;
};

// The lowest rate at which every fixed filter of the chain (the reverb slots' band
// filters among them) stays below half the rate: long tails render quickly here.
constexpr double rate = 22050.0;
constexpr int blockSize = 512;
const float minus90dBFS = std::pow (10.0f, -90.0f / 20.0f);

// Every parameter at its layout default: no echo, no reverb level.
void setLayoutDefaults (brumo::PluginProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

struct ImpulseResponse
{
    double reportedSeconds = 0.0;
    double lastAbove90 = 0.0;    // seconds from the impulse to the last sample above -90 dBFS
    float loudestAfterTail = 0.0f;
    float peak = 0.0f;
};

// A full-scale impulse on both channels after a second of silence (the echo time
// glides in a new instance), then silence until `checkSeconds` past the reported tail.
ImpulseResponse renderImpulse (brumo::PluginProcessor& processor, double bpm, double checkSeconds)
{
    FixedTempo tempo (bpm);
    processor.setPlayHead (&tempo);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < static_cast<int> (rate) / blockSize; ++b)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    ImpulseResponse result;
    result.reportedSeconds = processor.getTailLengthSeconds();
    const auto total = static_cast<long> (std::ceil ((result.reportedSeconds + checkSeconds) * rate / blockSize));
    const auto tailEnd = static_cast<long> (std::ceil (result.reportedSeconds * rate));

    for (long b = 0; b < total; ++b)
    {
        buffer.clear();
        if (b == 0)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, 0, 1.0f);
        processor.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto at = b * blockSize + i;
                const auto magnitude = std::abs (buffer.getSample (c, i));
                result.peak = std::max (result.peak, magnitude);
                if (magnitude > minus90dBFS)
                    result.lastAbove90 = static_cast<double> (at) / rate;
                if (at >= tailEnd)
                    result.loudestAfterTail = std::max (result.loudestAfterTail, magnitude);
            }
    }

    processor.setPlayHead (nullptr);
    return result;
}

using Settings = std::vector<Setting>;

Settings quietSections()
{
    return { { id::delayMix, 0.0f },        { id::delayFeedback, 0.0f }, { id::reverbGainShort, 0.0f },
             { id::reverbGainSmall, 0.0f }, { id::reverbGainBig, 0.0f }, { id::reverbGainLush, 0.0f } };
}

Settings everyGainUp()
{
    return { { id::inputGain, 4.0f },       { id::outputGain, 4.0f },       { id::main, 1.0f },
             { id::band1Gain, 5.6234131f }, { id::band2Gain, 5.6234131f }, { id::band3Gain, 5.6234131f },
             { id::airEqIntensity, 5.6234131f } };
}
} // namespace

// After the reported tail an impulse has died below -90 dBFS, for the settings that
// ring longest and for the everyday ones; the tail is never below 3 s.
TEST (TailLength, AnImpulseDiesWithinTheReportedTail)
{
    struct Row
    {
        const char* name;
        bool fromLayoutDefaults;
        double bpm;
        std::vector<Settings> settings;
    };
    const Row rows[] = {
        { "a new instance (start preset)", false, 120.0, {} },
        { "layout defaults", true, 120.0, {} },
        { "feedback max, mix 1, 1/4 ping-pong", true, 120.0,
          { { { id::delayFeedback, 0.95f }, { id::delayMix, 1.0f }, { id::delayPingPong, 1.0f } } } },
        { "feedback max, mix 1, 1/16 plain, every gain up", true, 120.0,
          { everyGainUp(), { { id::delayFeedback, 0.95f }, { id::delayMix, 1.0f }, { id::delayTime, 4.0f },
                           { id::delayPingPong, 0.0f } } } },
        { "2/1D at 40 bpm (held at 10 s), ping-pong", true, 40.0,
          { { { id::delayFeedback, 0.3f }, { id::delayMix, 1.0f }, { id::delayTime, 20.0f }, { id::delayPingPong, 1.0f } } } },
        { "1/1 at 60 bpm, feedback 0.8, dark filter", true, 60.0,
          { { { id::delayFeedback, 0.8f }, { id::delayMix, 1.0f }, { id::delayTime, 16.0f }, { id::delayPingPong, 0.0f },
              { id::delayFilter, 1.0f } } } },
        { "Short at its top, every gain up", true, 120.0, { quietSections(), everyGainUp(), { { id::reverbGainShort, 1.0f } } } },
        { "Small at its top, every gain up", true, 120.0, { quietSections(), everyGainUp(), { { id::reverbGainSmall, 1.0f } } } },
        { "Big at its top, every gain up", true, 120.0, { quietSections(), everyGainUp(), { { id::reverbGainBig, 1.0f } } } },
        { "Lush at its top, every gain up", true, 120.0, { quietSections(), everyGainUp(), { { id::reverbGainLush, 1.0f } } } },
        { "everything on", true, 140.0,
          { everyGainUp(),
            { { id::delayFeedback, 0.95f }, { id::delayMix, 1.0f }, { id::delayTime, 7.0f }, { id::delayPingPong, 1.0f },
              { id::reverbGainShort, 1.0f }, { id::reverbGainSmall, 1.0f }, { id::reverbGainBig, 1.0f },
              { id::reverbGainLush, 1.0f }, { id::drive, 1.0f }, { id::chorus, 1.0f }, { id::doublerIntensity, 1.0f },
              { id::telephone, 0.5f }, { id::deesserThreshold, 0.5f } } } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto processor = std::make_unique<brumo::PluginProcessor>();
        if (row.fromLayoutDefaults)
            setLayoutDefaults (*processor);
        for (const auto& group : row.settings)
            for (const auto& [parameterId, value] : group)
                aurelo::test::setPlain (*processor, parameterId, value);

        const auto response = renderImpulse (*processor, row.bpm, 5.0);

        EXPECT_GE (response.reportedSeconds, brumo::TailLength::shortest);
        EXPECT_LT (response.loudestAfterTail, minus90dBFS)
            << "reported " << response.reportedSeconds << " s, above -90 dBFS until " << response.lastAbove90 << " s";
        RecordProperty (row.name, juce::String (response.reportedSeconds, 2).toStdString() + " s reported, "
                                      + juce::String (response.lastAbove90, 2).toStdString() + " s measured, peak "
                                      + juce::String (juce::Decibels::gainToDecibels (response.peak), 1).toStdString()
                                      + " dBFS");
    }
}

// The tail follows the tempo the delay last played at, and each setting that rings.
TEST (TailLength, FollowsTempoFeedbackAndWhatIsSwitchedOn)
{
    brumo::PluginProcessor processor;
    setLayoutDefaults (processor);
    EXPECT_EQ (processor.getTailLengthSeconds(), 3.0);

    aurelo::test::setPlain (processor, id::delayFeedback, 0.9f);
    aurelo::test::setPlain (processor, id::delayMix, 1.0f);
    aurelo::test::setPlain (processor, id::delayPingPong, 0.0f);
    // 1/4 at 120 bpm: 0.5 s per round, 0.915 dB lost per round.
    const auto rounds = std::ceil (brumo::TailLength::decayRangeDb / (-20.0 * std::log10 (0.9)));
    const auto atDefaultTempo = processor.getTailLengthSeconds();
    EXPECT_NEAR (atDefaultTempo, 0.25 + (rounds + 1.0) * 0.5 + 0.1, 1.0e-3);

    aurelo::test::setPlain (processor, id::delayPingPong, 1.0f);
    EXPECT_NEAR (processor.getTailLengthSeconds() - 0.35, 2.0 * (atDefaultTempo - 0.35), 1.0e-3);

    // Half the tempo, twice the echo time, learnt from the next block.
    FixedTempo tempo (60.0);
    processor.setPlayHead (&tempo);
    processor.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    buffer.clear();
    processor.processBlock (buffer, midi);
    processor.setPlayHead (nullptr);
    EXPECT_NEAR (processor.getTailLengthSeconds() - 0.35, 4.0 * (atDefaultTempo - 0.35), 1.0e-3);

    aurelo::test::setPlain (processor, id::delaySection, 0.0f);
    EXPECT_EQ (processor.getTailLengthSeconds(), 3.0);

    // Lush rings longest of the reverbs, but only when it is fed.
    aurelo::test::setPlain (processor, id::reverbGainLush, 0.5f);
    const auto lush = processor.getTailLengthSeconds();
    EXPECT_GT (lush, 3.0);
    aurelo::test::setPlain (processor, id::reverbEnableLush, 0.0f);
    EXPECT_EQ (processor.getTailLengthSeconds(), 3.0);
    aurelo::test::setPlain (processor, id::reverbEnableLush, 1.0f);
    aurelo::test::setPlain (processor, id::reverbSection, 0.0f);
    EXPECT_EQ (processor.getTailLengthSeconds(), 3.0);

    // Hosts ask from any thread, the audio thread included.
    aurelo::test::AllocationGuard guard;
    EXPECT_EQ (processor.getTailLengthSeconds(), 3.0);
}

// The highest feedback at the longest echo, ping-pong: the one setting held at the
// limit, which still fits the VST2 query's 32-bit sample count at 384 kHz.
TEST (TailLength, HeldWhereTheVst2QueryEnds)
{
    brumo::TailSettings settings;
    settings.delayOn = true;
    settings.pingPong = true;
    settings.delaySeconds = 60.0 / 20.0 * 4.0 * 3.0; // 2/1D at 20 bpm, played at 10 s
    settings.feedback = 0.95f;
    EXPECT_EQ (brumo::TailLength::seconds (settings), brumo::TailLength::longest);
    EXPECT_LE (brumo::TailLength::longest * brumo::PluginProcessor::highestSampleRate,
               static_cast<double> (std::numeric_limits<int32_t>::max()));

    settings.pingPong = false;
    EXPECT_LT (brumo::TailLength::seconds (settings), brumo::TailLength::longest);
}

// The Short reverb's part of the tail is the embedded response's length.
TEST (TailLength, ShortReverbResponseLastsThreeQuartersOfASecond)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (
        new juce::MemoryInputStream (BinaryData::ShortReverb_wav, static_cast<size_t> (BinaryData::ShortReverb_wavSize), false),
        true));
    ASSERT_NE (reader, nullptr);
    EXPECT_DOUBLE_EQ (static_cast<double> (reader->lengthInSamples) / reader->sampleRate, 0.75);
}

// The echo loop's filters, measured: the largest gain of the high-pass and low-pass
// in series over a fine frequency grid (a direct DFT of their impulse response)
// matches the closed form the tail is computed from.
TEST (TailLength, EchoFiltersPeakGainMatchesTheirMeasuredResponse)
{
    for (const double sampleRate : { 22050.0, 48000.0 })
        for (const float knob : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, filter " + juce::String (knob));
            const auto delay = brumo::makeDelayEffectSettings (1.0f, 10, 0.5f, false, knob, 120.0);
            brumo::TailSettings settings;
            settings.highPassHz = delay.highPassHz;
            settings.lowPassHz = delay.lowPassHz;
            settings.sampleRate = sampleRate;

            juce::dsp::StateVariableTPTFilter<float> highPass, lowPass;
            highPass.setType (juce::dsp::StateVariableTPTFilterType::highpass);
            lowPass.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
            const juce::dsp::ProcessSpec spec { sampleRate, 1, 1 };
            highPass.prepare (spec);
            lowPass.prepare (spec);
            highPass.setCutoffFrequency (std::min (delay.highPassHz, static_cast<float> (0.49 * sampleRate)));
            lowPass.setCutoffFrequency (std::min (delay.lowPassHz, static_cast<float> (0.49 * sampleRate)));

            std::vector<double> response (16384);
            for (size_t n = 0; n < response.size(); ++n)
                response[n] = lowPass.processSample (0, highPass.processSample (0, n == 0 ? 1.0f : 0.0f));

            double measuredPeak = 0.0;
            for (int k = 1; k < 1200; ++k)
            {
                const auto hz = 10.0 * std::pow (0.45 * sampleRate / 10.0, k / 1200.0);
                const auto step = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / sampleRate);
                std::complex<double> sum, phasor (1.0, 0.0);
                for (const auto sample : response)
                {
                    sum += sample * phasor;
                    phasor *= step;
                }
                measuredPeak = std::max (measuredPeak, std::abs (sum));
            }

            const auto computed = brumo::TailLength::echoFiltersPeakGain (settings);
            EXPECT_LE (measuredPeak, computed + 1.0e-4);
            EXPECT_GE (measuredPeak, computed - 2.0e-3);
        }
}
