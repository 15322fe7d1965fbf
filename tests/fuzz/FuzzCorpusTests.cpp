// Every input kept beside the fuzz targets (seeds and inputs that once broke
// something) goes through the same checks as in the fuzzer, in every build.
#include "tests/fuzz/AudioFileInput.h"
#include "tests/fuzz/HostileInput.h"

#include <gtest/gtest.h>

// The plug-in's factory, declared for use here. The state test builds its processor through it, as
// the state fuzzer does.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// Only files directly inside the target's folder under the corpus root are taken, not its
// subfolders.
juce::Array<juce::File> corpus (const char* target)
{
    const juce::File dir = juce::File (AURELO_FUZZ_CORPUS_DIR).getChildFile (target);
    auto files = dir.findChildFiles (juce::File::findFiles, false);
    // Sorted, so every run replays the inputs in the same order and a failure names the same file
    // each time.
    files.sort();
    return files;
}
} // namespace

TEST (FuzzCorpus, StateInputs)
{
    const auto files = corpus ("state");
    // An empty or missing folder would let the test pass without checking anything, so it fails
    // instead.
    ASSERT_FALSE (files.isEmpty());

    // One processor serves all files. Unlike the fuzzer, nothing restores a baseline between them,
    // so each file starts from the state the previous one left.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    aurelo::fuzz::prepareForChecks (*processor);
    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        // An unreadable file stops the test rather than being checked as empty input.
        ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
        EXPECT_EQ (aurelo::fuzz::restoreStateAndCheck (*processor, bytes.getData(), bytes.getSize()), juce::String())
            << file.getFileName();
    }
}

TEST (FuzzCorpus, PresetInputs)
{
    const auto files = corpus ("preset");
    ASSERT_FALSE (files.isEmpty());

    // Built directly, not through the factory, because readPresetAndCheck needs the concrete type
    // to reach its preset manager.
    brumo::PluginProcessor processor;
    aurelo::fuzz::prepareForChecks (processor);
    for (const auto& file : files)
        EXPECT_EQ (aurelo::fuzz::readPresetAndCheck (processor, file), juce::String()) << file.getFileName();
}

TEST (FuzzCorpus, AudioFileInputs)
{
    const auto files = corpus ("audio_file");
    ASSERT_FALSE (files.isEmpty());

    // The audio file check needs no processor, only the bytes.
    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
        EXPECT_EQ (aurelo::fuzz::readAudioFileAndCheck (bytes.getData(), bytes.getSize()), juce::String()) << file.getFileName();
    }
}
