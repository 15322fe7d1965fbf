#include "tools/aurelo-impulse-response/ShortReverbResponse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace aurelo
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double rate = shortReverb::sampleRate;
constexpr int length = shortReverb::numFrames;

// xorshift64*: fixed, portable sequence, so the generator always writes the same bytes.
class Random
{
public:
    explicit Random (std::uint64_t seed) : state (seed) {}

    double uniform() // [0, 1)
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<double> ((state * 2685821657736338717ull) >> 11) * (1.0 / 9007199254740992.0);
    }

    double gaussian()
    {
        const double u1 = std::max (uniform(), 1.0e-300);
        const double u2 = uniform();
        return std::sqrt (-2.0 * std::log (u1)) * std::cos (2.0 * pi * u2);
    }

private:
    std::uint64_t state;
};

// A reflection is a band-limited (Hann-windowed sinc) pulse at a fractional position;
// walls absorb highs, so later reflections get a lower cut-off.
void addReflection (std::vector<double>& x, double position, double gain, double cutoff)
{
    constexpr int halfWidth = 24;
    const int centre = static_cast<int> (std::floor (position));
    for (int n = centre - halfWidth + 1; n <= centre + halfWidth; ++n)
    {
        if (n < 0 || n >= static_cast<int> (x.size()))
            continue;
        const double t = n - position;
        const double window = 0.5 + 0.5 * std::cos (pi * t / halfWidth);
        const double sinc = std::abs (t) < 1.0e-12 ? 2.0 * cutoff : std::sin (2.0 * pi * cutoff * t) / (pi * t);
        x[static_cast<size_t> (n)] += gain * window * sinc;
    }
}

double smoothStep (double x) // raised cosine from 0 (x <= 0) to 1 (x >= 1)
{
    x = std::clamp (x, 0.0, 1.0);
    return 0.5 - 0.5 * std::cos (pi * x);
}

// Level of the diffuse tail over time: a gentle build-up, exponential decay and a
// fade to exact silence at the end of the file.
std::vector<double> tailEnvelope()
{
    constexpr double onsetStart = 0.006, onsetLength = 0.030;
    constexpr double reverberationTime = 0.6; // seconds to fall by 60 dB
    constexpr double fadeLength = 0.080;
    const double endTime = length / rate;

    std::vector<double> envelope (length);
    for (int n = 0; n < length; ++n)
    {
        const double t = n / rate;
        const double onset = smoothStep ((t - onsetStart) / onsetLength);
        const double decay = std::exp (-3.0 * std::log (10.0) * std::max (0.0, t - onsetStart) / reverberationTime);
        const double fade = smoothStep ((endTime - t - 1.0 / rate) / fadeLength);
        envelope[static_cast<size_t> (n)] = onset * decay * fade;
    }
    return envelope;
}

std::vector<double> synthesiseChannel (std::uint64_t seed, const std::vector<double>& envelope)
{
    Random random (seed);
    std::vector<double> x (length, 0.0);

    // Early reflections: their density grows with the square of time, as in a room.
    constexpr int numReflections = 28;
    constexpr double firstReflection = 0.0035, lastReflection = 0.045;
    std::array<double, numReflections> times {};
    for (auto& time : times)
    {
        const double a = firstReflection * firstReflection * firstReflection;
        const double b = lastReflection * lastReflection * lastReflection;
        time = std::cbrt (a + random.uniform() * (b - a));
    }
    times[0] = firstReflection + 0.0015 * random.uniform(); // the floor, always there
    std::sort (times.begin(), times.end());

    for (const double time : times)
    {
        const double sign = random.uniform() < 0.5 ? -1.0 : 1.0;
        const double gain = 0.55 * (firstReflection / time) * (0.6 + 0.4 * random.uniform());
        const double age = (time - firstReflection) / (lastReflection - firstReflection);
        addReflection (x, time * rate, sign * gain, 0.44 - 0.22 * age);
    }

    // Diffuse tail: noise through a low-frequency blocker and a low-pass whose cut-off
    // glides down over time, so the highs die away sooner than the lows.
    constexpr double tailLevel = 0.10;
    const double highPassPole = std::exp (-2.0 * pi * 40.0 / rate);
    double previousInput = 0.0, highPassed = 0.0, lowPassed = 0.0;
    for (int n = 0; n < length; ++n)
    {
        const double input = random.gaussian();
        highPassed = highPassPole * (highPassed + input - previousInput);
        previousInput = input;

        const double t = n / rate;
        const double cutoff = 2500.0 + (13000.0 - 2500.0) * std::exp (-t / 0.18);
        lowPassed += (1.0 - std::exp (-2.0 * pi * cutoff / rate)) * (highPassed - lowPassed);

        x[static_cast<size_t> (n)] += tailLevel * lowPassed * envelope[static_cast<size_t> (n)];
    }

    // Remove DC with a scaled copy of the smooth envelope: the sum becomes zero
    // without introducing a step anywhere.
    double sum = 0.0, envelopeSum = 0.0;
    for (int n = 0; n < length; ++n)
    {
        sum += x[static_cast<size_t> (n)];
        envelopeSum += envelope[static_cast<size_t> (n)];
    }
    for (int n = 0; n < length; ++n)
        x[static_cast<size_t> (n)] -= sum / envelopeSum * envelope[static_cast<size_t> (n)];

    return x;
}

std::vector<std::int32_t> quantise (const std::vector<double>& x, double scale)
{
    constexpr double fullScale = 8388607.0;
    std::vector<std::int32_t> q (x.size());
    std::int64_t sum = 0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        q[n] = static_cast<std::int32_t> (std::lround (x[n] * scale * fullScale));
        sum += q[n];
    }

    // Rounding leaves a residue of a few dozen steps; spread single-step corrections
    // over loud parts of the tail, so the integer sum is exactly zero (no DC at all).
    size_t position = static_cast<size_t> (0.02 * rate);
    while (sum != 0)
    {
        const std::int32_t step = sum > 0 ? -1 : 1;
        while (std::abs (q[position]) < 100000)
            position = position + 1 < x.size() / 2 ? position + 1 : static_cast<size_t> (0.02 * rate);
        q[position] += step;
        sum += step;
        position += 97;
        if (position >= x.size() / 2)
            position = static_cast<size_t> (0.02 * rate);
    }
    return q;
}

void putBytes (std::vector<std::uint8_t>& out, const char* text)
{
    for (int i = 0; i < 4; ++i)
        out.push_back (static_cast<std::uint8_t> (text[i]));
}

void putLittleEndian (std::vector<std::uint8_t>& out, std::uint32_t value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        out.push_back (static_cast<std::uint8_t> ((value >> (8 * i)) & 0xffu));
}
} // namespace

std::vector<std::uint8_t> makeShortReverbWav()
{
    using namespace shortReverb;

    const auto envelope = tailEnvelope();
    const std::array<std::vector<double>, numChannels> channels { synthesiseChannel (0x5eed1eafu, envelope),
                                                                  synthesiseChannel (0x0dd5eed5u, envelope) };

    double peak = 0.0;
    for (const auto& channel : channels)
        for (const double sample : channel)
            peak = std::max (peak, std::abs (sample));
    const double scale = 0.5 / peak; // peaks at -6 dBFS

    const std::array<std::vector<std::int32_t>, numChannels> pcm { quantise (channels[0], scale),
                                                                   quantise (channels[1], scale) };

    std::vector<std::uint8_t> out;
    out.reserve (fileBytes);
    putBytes (out, "RIFF");
    putLittleEndian (out, fileBytes - 8, 4);
    putBytes (out, "WAVE");
    putBytes (out, "fmt ");
    putLittleEndian (out, 16, 4);
    putLittleEndian (out, 1, 2); // PCM
    putLittleEndian (out, numChannels, 2);
    putLittleEndian (out, sampleRate, 4);
    putLittleEndian (out, sampleRate * numChannels * bitsPerSample / 8, 4);
    putLittleEndian (out, numChannels * bitsPerSample / 8, 2);
    putLittleEndian (out, bitsPerSample, 2);
    putBytes (out, "data");
    putLittleEndian (out, dataBytes, 4);

    for (int n = 0; n < numFrames; ++n)
        for (const auto& channel : pcm)
            putLittleEndian (out, static_cast<std::uint32_t> (channel[static_cast<size_t> (n)]), 3);

    return out;
}
} // namespace aurelo
