#pragma once

#include <cstdint>
#include <vector>

namespace aurelo
{
// The embedded room response behind the "Short" reverb, synthesised rather than
// recorded: a small, fairly damped room heard in stereo. Left and right have their
// own early reflections and their own diffuse tail (decorrelated), the tail decays
// exponentially and loses its highs faster than its lows, both channels sum to
// exactly zero (no DC) and the file starts and ends in silence (no clicks).
//
// The result is a complete RIFF/WAVE file: a 16-byte "fmt " chunk (PCM, 2 channels,
// 48000 Hz, 24 bits) directly followed by a "data" chunk of 36000 frames.
std::vector<std::uint8_t> makeShortReverbWav();

namespace shortReverb
{
constexpr int sampleRate = 48000;
constexpr int numChannels = 2;
constexpr int bitsPerSample = 24;
constexpr int numFrames = 36000;
constexpr int headerBytes = 44;
constexpr int dataBytes = numFrames * numChannels * bitsPerSample / 8;
constexpr int fileBytes = headerBytes + dataBytes;
} // namespace shortReverb
} // namespace aurelo
