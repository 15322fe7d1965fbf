#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace aurelo
{
// A deterministic voice-like signal: a sung, vibrato-laden vowel sequence shaped by
// formant resonators, with breathy noise and sibilant "s" bursts (energy around 5 to
// 9 kHz) every second. Levels sit around -18 dBFS RMS, peaks around -6 dBFS.
juce::AudioBuffer<float> makeVoiceLikeSignal (double sampleRate, int numSamples, int numChannels);

// The gain that brings the first numSamples of VoiceLikeGenerator's output to the
// level above: those samples times this gain are makeVoiceLikeSignal's, bit for bit.
float voiceLikeSignalGain (double sampleRate, int numSamples);
} // namespace aurelo
