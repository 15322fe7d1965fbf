#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace rilk
{
// One-pole low-pass per channel in double precision: the framework's
// FirstOrderTPTFilter (low-pass output) term for term, with the per-sample step
// inline so that a line can glide a whole chunk of delays without a call per sample.
class DelaySmoother
{
public:
    DelaySmoother();

    // Keep the cutoff below half the sample rate.
    void setCutoffFrequency (double newCutoffHz);
    double getCutoffFrequency() const noexcept { return cutoffFrequency; }

    // Sizes the channel states and sets them to zero.
    void prepare (const juce::dsp::ProcessSpec& spec);

    void reset (double newValue = 0.0) noexcept;

    double processSample (int channel, double input) noexcept { return step (state[static_cast<size_t> (channel)], input); }

    // processSample on a state the caller holds (in a register over a loop, say).
    double step (double& s, double input) const noexcept { return step (G, s, input); }

    // The step with a coefficient the caller holds.
    static double step (double coefficient, double& s, double input) noexcept
    {
        const auto v = coefficient * (input - s);
        const auto y = v + s;
        s = y + v;
        return y;
    }

    double getCoefficient() const noexcept { return G; }

    double getState (int channel) const noexcept { return state[static_cast<size_t> (channel)]; }
    void setState (int channel, double value) noexcept { state[static_cast<size_t> (channel)] = value; }

private:
    void update() noexcept;

    std::vector<double> state;
    double sampleRate = 44100.0;
    double cutoffFrequency = 1000.0;
    double G = 0.0;
};
} // namespace rilk
