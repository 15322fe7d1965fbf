#pragma once

#include "engine/PluginProcessor.h"
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace aurelo::test
{
// A processor over an empty user preset folder, emptied again afterwards. The test
// run has a home of its own (see the test main), so the folder is never the user's.
class PresetFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folder.getFullPathName().startsWith (juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName()));
        clearFolder();
        processor = std::make_unique<brumo::PluginProcessor>();
    }

    void TearDown() override
    {
        processor.reset();
        clearFolder();
    }

    void clearFolder()
    {
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            f.deleteRecursively();
    }

    brumo::PresetManager& manager() { return processor->presetManager; }
    juce::ValueTree& state() { return processor->valueTreeState.state; }

    const juce::File folder = brumo::PresetManager::getPresetFolder();
    std::unique_ptr<brumo::PluginProcessor> processor;
};
} // namespace aurelo::test
