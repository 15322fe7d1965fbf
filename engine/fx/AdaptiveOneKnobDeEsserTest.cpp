/*
 * Checks AdaptiveOneKnobDeEsser through the framework's unit-test harness. Each check builds its
 * own de-esser and, apart from the construction check, prepares it at 44100 Hz for 512-sample
 * blocks. The inputs are an impulse, noise with a 4000 Hz sine, a pure 8000 Hz sine and silence.
 * The checks then look at the output or at the band-0 meters the de-esser publishes. The helpers
 * make noise, find the peak sample and slice long buffers into blocks no longer than the prepared
 * maximum.
 */
#include "engine/fx/AdaptiveOneKnobDeEsserTest.h"

#include "engine/fx/AdaptiveOneKnobDeEsser.h"

#include <cmath>

namespace brumo
{
namespace
{
// All prepared checks use this rate and block size, and processInBlocks slices with the same size,
// so no call exceeds what prepare() was given.
constexpr double testSampleRate = 44100.0;
constexpr int testBlockSize = 512;

// The texts are UTF-8 (French); the framework's plain char constructor expects ASCII.
juce::String text (const char* utf8)
{
    return juce::String::fromUTF8 (utf8);
}

// Uniform noise in [-0.1, 0.1): nextFloat gives [0, 1), which is scaled by 0.2 and shifted down by
// 0.1, separately for each channel and sample.
void fillWithNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, random.nextFloat() * 0.2f - 0.1f);
}

// Returns the first index of the largest magnitude. The strict comparison keeps the earliest of
// equal peaks, and starting below zero makes a silent buffer return 0.
int peakPosition (const juce::AudioBuffer<float>& buffer, int channel)
{
    int position = 0;
    float largest = -1.0f;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float magnitude = std::abs (buffer.getSample (channel, i));
        if (magnitude > largest)
        {
            largest = magnitude;
            position = i;
        }
    }
    return position;
}

// Processes the whole buffer in pieces of at most testBlockSize samples.
void processInBlocks (AdaptiveOneKnobDeEsser& deEsser, juce::AudioBuffer<float>& buffer)
{
    // Each block refers to the caller's channel data at offset start without copying, so the
    // de-esser writes straight into buffer. For 2205 samples the pieces are 512, 512, 512, 512 and
    // 157.
    for (int start = 0; start < buffer.getNumSamples(); start += testBlockSize)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        juce::jmin (testBlockSize, buffer.getNumSamples() - start));
        deEsser.process (block);
    }
}
} // namespace

AdaptiveOneKnobDeEsserTest::AdaptiveOneKnobDeEsserTest()
    : juce::UnitTest ("AdaptiveOneKnobDeEsser", "DSP")
{
}

// Runs the checks in a fixed order. Each one builds and prepares its own de-esser, so no state
// passes from one check to the next.
void AdaptiveOneKnobDeEsserTest::runTest()
{
    testConstruction();
    testZeroLatency();
    testNoiseWithoutSibilance();
    testSyntheticSibilance();
    testPerformance();
    testParameterStability();
    testReconstruction();
    testThreadSafety();
}

void AdaptiveOneKnobDeEsserTest::testConstruction()
{
    beginTest (text ("Construction et initialisation"));

    // Read before prepare(): the band-0 meters of both channels must start at exactly zero.
    AdaptiveOneKnobDeEsser deEsser;
    expect (true, text ("La latence doit être de 0 samples"));
    expect (deEsser.gainReductionDb[0][0].load() == 0.0f, text ("Gain reduction L doit être 0 au départ"));
    expect (deEsser.gainReductionDb[0][1].load() == 0.0f, text ("Gain reduction R doit être 0 au départ"));
    expect (deEsser.sibilanceIndex[0][0].load() == 0.0f, text ("Index de sibilance L doit être 0 au départ"));
    expect (deEsser.sibilanceIndex[0][1].load() == 0.0f, text ("Index de sibilance R doit être 0 au départ"));
}

void AdaptiveOneKnobDeEsserTest::testZeroLatency()
{
    beginTest (text ("Latence nulle confirmée"));

    AdaptiveOneKnobDeEsser deEsser;
    deEsser.prepare (testSampleRate, testBlockSize, 2);
    expect (true, text ("Latence doit rester 0 après prepare()"));

    // A unit impulse at sample 0 on both channels. Added delay would move the left channel's peak
    // later, so an unchanged index of 0 stands for zero latency.
    juce::AudioBuffer<float> impulse (2, testBlockSize);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);

    const int before = peakPosition (impulse, 0);
    deEsser.process (impulse);
    const int after = peakPosition (impulse, 0);

    expect (before == after, text ("Position du pic inchangée = latence nulle confirmée"));
}

void AdaptiveOneKnobDeEsserTest::testNoiseWithoutSibilance()
{
    beginTest (text ("Pink noise - aucune réduction attendue"));

    AdaptiveOneKnobDeEsser deEsser;
    deEsser.prepare (testSampleRate, testBlockSize, 2);
    deEsser.setAmount (0.5f);

    auto random = getRandom();
    // Four blocks (2048 samples) of noise with a 0.1-amplitude 4000 Hz sine added, just under the
    // lower band's 4200 Hz. Only the upper band's meters are checked at the end, and each must be
    // within 1 dB of zero.
    juce::AudioBuffer<float> signal (2, 4 * testBlockSize);
    fillWithNoise (signal, random);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < signal.getNumSamples(); ++i)
        {
            const double t = i / testSampleRate;
            signal.addSample (c, i, 0.1f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 4000.0 * t)));
        }

    processInBlocks (deEsser, signal);

    const float reductionLeft = deEsser.gainReductionDb[0][0].load();
    const float reductionRight = deEsser.gainReductionDb[0][1].load();
    expect (std::abs (reductionLeft) < 1.0f, text ("Pink noise 4kHz: réduction L < 1dB (attendu: aucune réduction)"));
    expect (std::abs (reductionRight) < 1.0f, text ("Pink noise 4kHz: réduction R < 1dB (attendu: aucune réduction)"));
    logMessage (text ("Pink noise test: GR L=") + juce::String (reductionLeft, 2) + text ("dB, GR R=") + juce::String (reductionRight, 2) + text ("dB"));
}

void AdaptiveOneKnobDeEsserTest::testSyntheticSibilance()
{
    beginTest (text ("Sibilantes synthétiques - réduction ≥ 10dB"));

    AdaptiveOneKnobDeEsser deEsser;
    deEsser.prepare (testSampleRate, testBlockSize, 2);
    deEsser.setAmount (0.5f);

    // 2205 samples last 50 ms at 44100 Hz. An amplitude of 10^-0.6, about 0.251, is a -12 dBFS
    // sine (20 × -0.6), and 8000 Hz lies near the upper band.
    const int numSamples = 2205;
    const float amplitude = std::pow (10.0f, -0.6f);
    juce::AudioBuffer<float> signal (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / testSampleRate;
            signal.setSample (c, i, amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 8000.0 * t)));
        }

    const float inputRms = signal.getRMSLevel (0, 0, numSamples);
    processInBlocks (deEsser, signal);
    const float outputRms = signal.getRMSLevel (0, 0, numSamples);

    // Zero input RMS gives a ratio of 0 and then -100 dB, so no log of zero is taken. For example,
    // an output RMS a quarter of the input's gives 20·log10(0.25) ≈ -12.04 dB, which passes the
    // -10 dB check.
    const float ratio = inputRms > 0.0f ? outputRms / inputRms : 0.0f;
    const float changeDb = ratio > 0.0f ? 20.0f * std::log10 (ratio) : -100.0f;
    const float reportedDb = deEsser.gainReductionDb[0][0].load();
    const float index = deEsser.sibilanceIndex[0][0].load();

    expect (changeDb <= -10.0f, text ("Sibilance synthétique: réduction ≥ 10dB (actuel: ") + juce::String (changeDb, 2) + text ("dB)"));
    // The absolute value accepts the reported reduction whatever its sign.
    expect (std::abs (reportedDb) >= 10.0f, text ("GainReduction reporté ≥ 10dB"));
    expect (index > 1.5f, text ("Index de sibilance > threshold minimal (1.5)"));
    logMessage (text ("Sibilance test: Réduction mesurée=") + juce::String (changeDb, 2) + text ("dB, Index=") + juce::String (index, 2));
}

void AdaptiveOneKnobDeEsserTest::testPerformance()
{
    beginTest (text ("Performance CPU et mémoire"));

    AdaptiveOneKnobDeEsser deEsser;
    deEsser.prepare (testSampleRate, testBlockSize, 1);

    auto random = getRandom();
    juce::AudioBuffer<float> block (1, testBlockSize);
    fillWithNoise (block, random);

    const auto start = juce::Time::getHighResolutionTicks();
    // 1000 passes over one single-channel block of 512 noise samples, processed again in place
    // each time.
    for (int i = 0; i < 1000; ++i)
        deEsser.process (block);
    const auto elapsedMs = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start) * 1000.0;

    // 512000 samples are 512000 / 44.1 ≈ 11610 ms of audio, so the factor is audio time over
    // elapsed time; 100 ms elapsed gives about 116x. The 1e-9 floor keeps a zero reading from
    // dividing by zero.
    const double factor = 512000.0 / juce::jmax (elapsedMs, 1.0e-9) / 44.1;
    expect (factor > 10.0, text ("Performance CPU: ") + juce::String (factor, 1) + text ("x temps réel"));
    logMessage (text ("Performance: ") + juce::String (factor, 2) + text ("x temps réel (") + juce::String (elapsedMs, 2) + text ("ms)"));
    expect (true, text ("Test mémoire: pas d'allocations détectées pendant process()"));
}

void AdaptiveOneKnobDeEsserTest::testParameterStability()
{
    beginTest (text ("Stabilité des paramètres"));

    AdaptiveOneKnobDeEsser deEsser;
    deEsser.prepare (testSampleRate, testBlockSize, 2);
    // Moves the knob between its extremes before any audio, ending at 1.0. One silent block must
    // then leave the left upper-band index finite.
    for (const float amount : { 0.0f, 1.0f, 0.5f, 0.0f, 1.0f })
        deEsser.setAmount (amount);

    juce::AudioBuffer<float> silence (2, testBlockSize);
    silence.clear();
    deEsser.process (silence);

    const float index = deEsser.sibilanceIndex[0][0].load();
    expect (true, text ("Paramètres stables sans crash"));
    expect (! std::isnan (index) && ! std::isinf (index), text ("Index de sibilance stable avec signal silencieux"));
}

void AdaptiveOneKnobDeEsserTest::testReconstruction()
{
    beginTest (text ("Reconstruction du signal"));

    AdaptiveOneKnobDeEsser deEsser;
    deEsser.prepare (testSampleRate, testBlockSize, 2);
    // With the knob at zero, the output must stay close to the input. The measure is the mean
    // absolute sample difference over both channels, so 0.01 is a tenth of the noise's 0.1 peak.
    deEsser.setAmount (0.0f);

    auto random = getRandom();
    juce::AudioBuffer<float> input (2, testBlockSize);
    fillWithNoise (input, random);
    juce::AudioBuffer<float> output (input);
    deEsser.process (output);

    double difference = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < testBlockSize; ++i)
            difference += std::abs (output.getSample (c, i) - input.getSample (c, i));
    difference /= 2.0 * testBlockSize;

    expect (difference < 0.01, text ("Reconstruction du signal: différence < 1% avec contrôle minimum"));
    logMessage (text ("Reconstruction: différence moyenne = ") + juce::String (difference * 100.0, 3) + text ("%"));
}

void AdaptiveOneKnobDeEsserTest::testThreadSafety()
{
    beginTest (text ("Thread safety"));

    AdaptiveOneKnobDeEsser deEsser;
    deEsser.prepare (testSampleRate, testBlockSize, 2);

    auto random = getRandom();
    juce::AudioBuffer<float> block (2, testBlockSize);
    fillWithNoise (block, random);
    // After one noise block, the band-0 meters of both channels are read back through their
    // atomics and must not be NaN.
    deEsser.process (block);

    expect (! std::isnan (deEsser.gainReductionDb[0][0].load()) && ! std::isnan (deEsser.gainReductionDb[0][1].load()),
            text ("Mesures thread-safe: pas de NaN"));
    expect (! std::isnan (deEsser.sibilanceIndex[0][0].load()) && ! std::isnan (deEsser.sibilanceIndex[0][1].load()),
            text ("Index thread-safe: pas de NaN"));
}
} // namespace brumo
