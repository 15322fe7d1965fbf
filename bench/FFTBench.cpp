/*
 * Times rilk::FFT against juce::dsp::FFT and FFTW on real forward-plus-inverse transforms of 64 to
 * 16384 points. A Contenders object owns one random block, each library's transform set up for
 * that size, and the buffers each one works in. Every run copies the block in fresh before
 * transforming. The combined benchmark times all three in each iteration and reports per-pair
 * times and ratios as counters, while the others time one library each.
 */
#include "dsp/FFT.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <random>
#include <vector>

namespace
{
std::vector<float> randomBlock (int n)
{
    // A fixed seed gives the same block on every call, for every size and benchmark.
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (static_cast<size_t> (n));
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// The three contenders, each doing one forward plus one inverse real transform of
// a fresh copy of the same block.
struct Contenders
{
    // n is 1 << order, so order 10 gives 1024. n is declared first, so the other members can be
    // sized from it.
    explicit Contenders (int order)
        : n (1 << order), signal (randomBlock (n)), rilkFFT (order), juceFFT (order),
          work (static_cast<size_t> (2 * n)), fftwReal (fftwf_alloc_real (static_cast<size_t> (n))),
          fftwSpectrum (fftwf_alloc_complex (static_cast<size_t> (n / 2 + 1)))
    {
        // FFTW_MEASURE plans by running trial transforms on the arrays and overwriting them. That
        // is why data is copied in only inside the runs, after planning.
        forwardPlan = fftwf_plan_dft_r2c_1d (n, fftwReal, fftwSpectrum, FFTW_MEASURE);
        inversePlan = fftwf_plan_dft_c2r_1d (n, fftwSpectrum, fftwReal, FFTW_MEASURE);
    }

    ~Contenders()
    {
        fftwf_destroy_plan (forwardPlan);
        fftwf_destroy_plan (inversePlan);
        fftwf_free (fftwReal);
        fftwf_free (fftwSpectrum);
    }

    void runRilk()
    {
        std::copy (signal.begin(), signal.end(), work.begin());
        rilkFFT.performRealOnlyForwardTransform (work.data());
        rilkFFT.performRealOnlyInverseTransform (work.data());
        benchmark::DoNotOptimize (work.data());
    }

    void runJuce()
    {
        std::copy (signal.begin(), signal.end(), work.begin());
        juceFFT.performRealOnlyForwardTransform (work.data());
        juceFFT.performRealOnlyInverseTransform (work.data());
        benchmark::DoNotOptimize (work.data());
    }

    void runFftw()
    {
        // FFTW's inverse leaves its result unnormalised, n times the input, so copying the block
        // in again on each run keeps the values from growing.
        std::copy (signal.begin(), signal.end(), fftwReal);
        fftwf_execute (forwardPlan);
        fftwf_execute (inversePlan);
        benchmark::DoNotOptimize (fftwReal);
    }

    int n;
    std::vector<float> signal;
    rilk::FFT rilkFFT;
    juce::dsp::FFT juceFFT;
    std::vector<float> work;
    float* fftwReal;
    fftwf_complex* fftwSpectrum;
    fftwf_plan forwardPlan, inversePlan;
};

template <typename Member>
void timeOne (Contenders& c, Member run, int repeats, double& accumulatedSeconds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        (c.*run)();
    accumulatedSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

// Forward plus inverse real transform. Each iteration times all three in turn on the
// same data, so the ratios come from one run under the same conditions.
static void fftForwardInverse (benchmark::State& state)
{
    const int order = static_cast<int> (state.range (0));
    Contenders contenders (order);
    // About 65536 samples per timing: order 6 gives 1024 repeats and order 14 gives 4. The max
    // keeps at least one repeat for larger orders.
    const int repeats = std::max (1, 65536 >> order);
    double rilkSeconds = 0, juceSeconds = 0, fftwSeconds = 0;
    // Counts forward-plus-inverse pairs per contender, for the per-pair times below.
    long long pairs = 0;

    for (auto _ : state)
    {
        timeOne (contenders, &Contenders::runRilk, repeats, rilkSeconds);
        timeOne (contenders, &Contenders::runJuce, repeats, juceSeconds);
        timeOne (contenders, &Contenders::runFftw, repeats, fftwSeconds);
        pairs += repeats;
    }

    const auto perPair = [pairs] (double seconds) { return 1.0e9 * seconds / static_cast<double> (pairs); };
    state.counters["N"] = 1 << order;
    state.counters["rilk_ns"] = perPair (rilkSeconds);
    state.counters["juce_ns"] = perPair (juceSeconds);
    state.counters["fftw_ns"] = perPair (fftwSeconds);
    // Ratios of total times: below 1 means rilk took less time.
    state.counters["rilk/fftw"] = rilkSeconds / fftwSeconds;
    state.counters["rilk/juce"] = rilkSeconds / juceSeconds;
}
// DenseRange (6, 14) gives orders 6 to 14, which are transforms of 64 to 16384 points.
BENCHMARK (fftForwardInverse)->DenseRange (6, 14)->Unit (benchmark::kMillisecond);

// rilk::FFT alone, for profiling and regression tracking.
static void rilkForwardInverse (benchmark::State& state)
{
    Contenders contenders (static_cast<int> (state.range (0)));
    for (auto _ : state)
        contenders.runRilk();
}
BENCHMARK (rilkForwardInverse)->DenseRange (6, 14)->Unit (benchmark::kMicrosecond);

// FFTW alone (FFTW_MEASURE plans), the reference the goal is set against.
static void fftwForwardInverse (benchmark::State& state)
{
    Contenders contenders (static_cast<int> (state.range (0)));
    for (auto _ : state)
        contenders.runFftw();
}
BENCHMARK (fftwForwardInverse)->DenseRange (6, 14)->Unit (benchmark::kMicrosecond);

// The split half-spectrum transforms the convolution uses (no two-sided repacking).
static void rilkSplitForwardInverse (benchmark::State& state)
{
    Contenders contenders (static_cast<int> (state.range (0)));
    for (auto _ : state)
    {
        // Copied in fresh on each iteration like the other runs, into the same 2n-float work
        // buffer.
        std::copy (contenders.signal.begin(), contenders.signal.end(), contenders.work.begin());
        contenders.rilkFFT.performRealForwardToSplitSpectrum (contenders.work.data());
        contenders.rilkFFT.performRealInverseFromSplitSpectrum (contenders.work.data());
        benchmark::DoNotOptimize (contenders.work.data());
    }
}
BENCHMARK (rilkSplitForwardInverse)->DenseRange (6, 14)->Unit (benchmark::kMicrosecond);
