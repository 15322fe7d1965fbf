#pragma once

#include <memory>

namespace rilk
{
// Real-signal FFT front. It does no arithmetic itself: at construction it takes a
// transform instance from the highest-priority registered engine that serves the
// order, and forwards every transform to it.
//
// Buffer layout (N = 2^order, 2N floats, in place):
//  - forward: reads x[0..N-1], writes all N complex bins interleaved (re, im),
//    X[k] = sum_j x[j] e^(-2 pi i jk/N), unscaled, upper half the conjugate mirror;
//  - inverse: reads bins 0..N/2 (only the real parts of bins 0 and N/2), writes
//    x[0..N-1] including the 1/N scale; floats N..2N-1 are left unspecified.
class FFT
{
public:
    class Instance
    {
    public:
        virtual ~Instance() = default;
        virtual void performRealOnlyForwardTransform (float* data) const noexcept = 0;
        virtual void performRealOnlyInverseTransform (float* data) const noexcept = 0;

        // The same transforms on the split half spectrum (see SplitSpectrum): real parts
        // of bins 0..N/2-1, imaginary parts of bins 0..N/2-1, Nyquist real part at N.
        // Floats past N are work space. The defaults convert around the two above;
        // engines with a split layout of their own skip the conversion.
        virtual void performRealForwardToSplitSpectrum (float* data, int order) const noexcept;
        virtual void performRealInverseFromSplitSpectrum (float* data, int order) const noexcept;
    };

    // Engines register themselves on construction, so a static engine object is all
    // it takes to add one. The registry does not own engines and never forgets them.
    class Engine
    {
    public:
        explicit Engine (int priority);
        virtual ~Engine() = default;

        // A new instance for 2^order points, or nullptr when this engine cannot serve it.
        virtual std::unique_ptr<Instance> create (int order) const = 0;

        const int priority;

        Engine (const Engine&) = delete;
        Engine& operator= (const Engine&) = delete;
    };

    template <typename InstanceType>
    class EngineImpl : public Engine
    {
    public:
        EngineImpl() : Engine (InstanceType::priority) {}
        std::unique_ptr<Instance> create (int order) const override { return InstanceType::create (order); }
    };

    explicit FFT (int order);
    ~FFT();

    FFT (FFT&&) noexcept;
    FFT& operator= (FFT&&) noexcept;

    // Without an instance these return at once and leave the data alone.
    void performRealOnlyForwardTransform (float* data) const noexcept;
    void performRealOnlyInverseTransform (float* data) const noexcept;

    // Transforms to and from the split half spectrum (see Instance); without an
    // instance they leave the data alone.
    void performRealForwardToSplitSpectrum (float* data) const noexcept;
    void performRealInverseFromSplitSpectrum (float* data) const noexcept;

    bool hasInstance() const noexcept { return instance != nullptr; }

private:
    std::unique_ptr<Instance> instance;
    int order = 0;
};
} // namespace rilk
