#pragma once

#include <array>

namespace brumo
{
// What the length of the chain's ringing depends on, as the parameters stand.
struct TailSettings
{
    bool delayOn = false;
    bool pingPong = false;
    // One echo's time at the host's tempo, before the delay line's limit.
    double delaySeconds = 0.0;
    float feedback = 0.0f;
    // The echo filters' cutoffs and the rate they run at (0 before the first prepare).
    float highPassHz = 20.0f;
    float lowPassHz = 20000.0f;
    double sampleRate = 0.0;

    bool reverbOn = false;
    // Short, Small, Big, Lush: switched on with a level above zero.
    std::array<bool, 4> reverbsFed {};
};

// How long the chain keeps sounding after its input stops, from the loop gains of
// the delay and the plates: the time each needs to fall by `decayRangeDb`. A
// full-scale impulse with every gain of the chain up comes out at about +26 dBFS,
// so that range takes the loudest start below -90 dBFS with more than 10 dB to
// spare, before counting the filters' losses in the loops, which make the real
// decay faster still. Pure arithmetic: no allocation, no state, safe on any thread.
struct TailLength
{
    // Hosts have always been told 3 s; a shorter tail is never reported.
    static constexpr double shortest = 3.0;

    // The VST2 query answers in 32-bit samples: at the highest rate the chain runs
    // at (384 kHz) this many seconds still fit. Feedback stops at 0.95 and an echo
    // at 10 s, so only ping-pong at the longest echo and the highest feedback needs
    // more (about 5860 s) and is held here, after about 125 dB of decay.
    static constexpr double longest = 5592.0;

    static constexpr double decayRangeDb = 130.0;

    static double seconds (const TailSettings& settings) noexcept;

    // The parts, in seconds.
    static double delaySeconds (const TailSettings& settings) noexcept;
    static double reverbSeconds (const TailSettings& settings) noexcept;

    // The largest gain of the echo loop's high-pass and low-pass together, at any
    // frequency; 1 when the rate is not known yet.
    static double echoFiltersPeakGain (const TailSettings& settings) noexcept;

    // Decay rate of a plate's tank in dB per second, from its decay gain.
    static double plateDecayDbPerSecond (float decay, float modulationDepth) noexcept;
};
} // namespace brumo
