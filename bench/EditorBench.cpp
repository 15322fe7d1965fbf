// Opening the editor as a host does (construction, first layout, first paint) and a
// change of the interface scale, on the message thread of a GUI-initialised process.

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
struct Gui
{
    Gui() { juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); }
    juce::ScopedJuceInitialiser_GUI initialiser;
};

void paintOnce (juce::Component& editor)
{
    auto frame = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    benchmark::DoNotOptimize (frame);
}

// range(0): the interface scale in percent; range(1): 1 to decode the bitmaps afresh,
// as the first editor of a process does, 0 to find them in the image cache.
void BM_OpenEditor (benchmark::State& state)
{
    static Gui gui;
    brumo::PluginProcessor processor;
    processor.uiScale = static_cast<float> (state.range (0)) / 100.0f;
    const bool cold = state.range (1) != 0;

    for (auto _ : state)
    {
        if (cold)
        {
            state.PauseTiming();
            juce::ImageCache::releaseUnusedImages();
            state.ResumeTiming();
        }
        auto editor = std::make_unique<brumo::PluginEditor> (processor);
        paintOnce (*editor);

        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_OpenEditor)
    ->ArgsProduct ({ { 100, 150 }, { 1, 0 } })
    ->ArgNames ({ "scale", "cold" })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (20);

// 100 % to 150 % and back, each with the layout and the next paint.
void BM_ScaleChange (benchmark::State& state)
{
    static Gui gui;
    brumo::PluginProcessor processor;
    brumo::PluginEditor editor (processor);
    paintOnce (editor);
    bool large = false;

    for (auto _ : state)
    {
        large = ! large;
        processor.uiScale = large ? 1.5f : 1.0f;
        const auto size = brumo::PluginEditor::sizeForScale (processor.uiScale);
        editor.setSize (size.x, size.y);
        paintOnce (editor);
    }
}
BENCHMARK (BM_ScaleChange)->Unit (benchmark::kMillisecond)->Iterations (20);
} // namespace
