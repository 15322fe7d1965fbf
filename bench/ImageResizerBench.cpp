#include "editor/ImageResizer.h"
#include "tests/editor/reference/ImageResizerReference.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// Our resizer against the framework's Image::rescaled at its best resampling quality,
// on the editor's real rescales and, for quality, on a 4:1 zone-plate downscale; and
// against the straightforward resizer it replaced, which gives the same bytes.
namespace
{
constexpr double pi = 3.14159265358979323846;

// A grey circular zone plate whose local frequency rises from 0 at the centre to
// 0.5 cycles per pixel (the source's Nyquist limit) at the inscribed circle.
juce::Image makeZonePlate (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    const double radius = 0.5 * std::min (width, height);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const double dx = x + 0.5 - 0.5 * width, dy = y + 0.5 - 0.5 * height;
            const double v = 0.5 + 0.5 * std::cos (pi * (dx * dx + dy * dy) / (2.0 * radius));
            const auto level = (uint8_t) std::lround (255.0 * v);
            auto* p = data.getPixelPointer (x, y);
            p[0] = p[1] = p[2] = level;
            p[3] = 255;
        }

    return image;
}

struct Quality
{
    double aliasingDb;   // energy left where the plate is above the new Nyquist limit
    double passbandDb;   // error where it is well below, against the plate itself
};

// Shrinks a 1024 x 1024 zone plate 4:1. Above 0.125 cycles per source pixel nothing
// can be shown at the new size, so all energy there is aliasing; both figures are
// relative to the plate's own energy.
template <typename Resize>
Quality zonePlateQuality (Resize&& resize)
{
    constexpr int size = 1024, factor = 4, out = size / factor;
    const auto result = resize (makeZonePlate (size, size), out, out);
    const juce::Image::BitmapData data (result, juce::Image::BitmapData::readOnly);
    const double radius = 0.5 * size;

    double alias = 0.0, pass = 0.0;
    int aliasCount = 0, passCount = 0;

    for (int y = 0; y < out; ++y)
        for (int x = 0; x < out; ++x)
        {
            const double sx = (x + 0.5) * factor - 0.5 * size, sy = (y + 0.5) * factor - 0.5 * size;
            const double r2 = sx * sx + sy * sy;
            const double frequency = std::sqrt (r2) / (2.0 * radius); // cycles per source pixel
            const double v = data.getPixelPointer (x, y)[1] / 255.0;

            if (frequency > 0.125 && frequency < 0.45)
            {
                alias += (v - 0.5) * (v - 0.5);
                ++aliasCount;
            }
            else if (frequency < 0.04)
            {
                const double truth = 0.5 + 0.5 * std::cos (pi * r2 / (2.0 * radius));
                pass += (v - truth) * (v - truth);
                ++passCount;
            }
        }

    const double plateEnergy = 0.125;
    return { 10.0 * std::log10 (alias / aliasCount / plateEnergy), 10.0 * std::log10 (pass / passCount / plateEnergy) };
}

juce::Image ours (const juce::Image& source, int width, int height)
{
    return brumo::resizeImageHighQuality (source, width, height);
}

juce::Image oursPortable (const juce::Image& source, int width, int height)
{
    return brumo::resizeImageHighQuality (source, width, height, brumo::ResizerInstructionSet::portable);
}

juce::Image oursSse2 (const juce::Image& source, int width, int height)
{
    return brumo::resizeImageHighQuality (source, width, height, brumo::ResizerInstructionSet::sse2);
}

juce::Image reference (const juce::Image& source, int width, int height)
{
    return brumo::test::resizeImageHighQualityReference (source, width, height);
}

juce::Image framework (const juce::Image& source, int width, int height)
{
    return source.rescaled (width, height, juce::Graphics::highResamplingQuality);
}

template <juce::Image (*resize) (const juce::Image&, int, int)>
void rescale (benchmark::State& state)
{
    const auto source = makeZonePlate ((int) state.range (0), (int) state.range (1));

    for (auto _ : state)
        benchmark::DoNotOptimize (resize (source, (int) state.range (2), (int) state.range (3)));
}

// The editor's eight section images, each shrunk once per layout: eight different
// 1521 x 1160 sources, so that none of them is still in the cache when it is read.
template <juce::Image (*resize) (const juce::Image&, int, int)>
void sectionImages (benchmark::State& state)
{
    std::vector<juce::Image> sources;

    for (int i = 0; i < 8; ++i)
    {
        sources.push_back (makeZonePlate (1521, 1160));
        sources.back().multiplyAllAlphas (0.5f + 0.05f * (float) i);
    }

    for (auto _ : state)
        for (const auto& source : sources)
            benchmark::DoNotOptimize (resize (source, 96, 69));
}

template <juce::Image (*resize) (const juce::Image&, int, int)>
void zonePlate4to1 (benchmark::State& state)
{
    const auto source = makeZonePlate (1024, 1024);

    for (auto _ : state)
        benchmark::DoNotOptimize (resize (source, 256, 256));

    const auto q = zonePlateQuality (resize);
    state.counters["aliasing_dB"] = q.aliasingDb;
    state.counters["passband_err_dB"] = q.passbandDb;
}

// Background to 100 % and 150 %, a section button image, a knob.
void editorCases (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "srcW", "srcH", "dstW", "dstH" });
    b->Args ({ 1806, 1058, 903, 529 });
    b->Args ({ 1806, 1058, 1354, 794 });
    b->Args ({ 1521, 1160, 96, 69 });
    b->Args ({ 660, 658, 42, 42 });
    b->Unit (benchmark::kMillisecond);
}
} // namespace

BENCHMARK (rescale<ours>)->Apply (editorCases)->Name ("resize/ours");
BENCHMARK (rescale<oursSse2>)->Apply (editorCases)->Name ("resize/oursSse2");
BENCHMARK (rescale<oursPortable>)->Apply (editorCases)->Name ("resize/oursPortable");
BENCHMARK (rescale<reference>)->Apply (editorCases)->Name ("resize/reference");
BENCHMARK (rescale<framework>)->Apply (editorCases)->Name ("resize/framework");
BENCHMARK (sectionImages<ours>)->Unit (benchmark::kMillisecond)->Name ("sectionImages/ours");
BENCHMARK (sectionImages<reference>)->Unit (benchmark::kMillisecond)->Name ("sectionImages/reference");
BENCHMARK (sectionImages<framework>)->Unit (benchmark::kMillisecond)->Name ("sectionImages/framework");
BENCHMARK (zonePlate4to1<ours>)->Unit (benchmark::kMillisecond)->Name ("zonePlate4to1/ours");
BENCHMARK (zonePlate4to1<framework>)->Unit (benchmark::kMillisecond)->Name ("zonePlate4to1/framework");
