#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <vector>

namespace brumo
{
// Keeps the factory and user presets of one plug-in instance, applies presets to the
// processor's parameter tree and saves that tree as preset files. Message thread only
// (construction and the start preset excepted, which run where the host creates the
// instance).
struct PresetManager
{
    struct Listener
    {
        virtual ~Listener() {}
        virtual void currentPresetChanged (PresetManager& manager) = 0;
        virtual void presetListChanged (PresetManager& manager) = 0;
    };

    // Group name -> category name -> factory presets of that group and category.
    using MenuTree = std::map<juce::String, std::map<juce::String, std::vector<juce::ValueTree>>>;

    explicit PresetManager (juce::AudioProcessorValueTreeState& state);
    ~PresetManager();

    static juce::File getPresetFolder();
    static std::vector<juce::ValueTree> loadUserPresets();
    static std::vector<juce::ValueTree> sortPresets (const std::vector<juce::ValueTree>& factory,
                                                     const std::vector<juce::ValueTree>& user);
    MenuTree getPresetMenuTree() const;
    void rescanPresets();
    void loadPreset (const juce::ValueTree& preset);
    juce::int64 indexOfPreset (const juce::ValueTree& preset) const;
    void savePreset (const juce::File& target);

    // Step through the display list with wrap-around.
    void loadNextPreset();
    void loadPreviousPreset();

    static std::unique_ptr<juce::FileChooser> createPresetFileChooser (const juce::String& title,
                                                                       const juce::File& folder);
    void launchLoadDialog();
    void launchSaveDialog();
    // The file a name chosen in the save dialog is saved as: the chosen file, with the
    // preset extension appended unless its name already ends with it.
    static juce::File saveTargetFor (const juce::File& chosen);

    static std::vector<juce::ValueTree> createFactoryPresets();
    static juce::ValueTree readPresetFile (const juce::File& file);
    // As above; when the file is refused, reason says why in a few words
    // ("permission denied", "not a regular file (a named pipe)", ...).
    static juce::ValueTree readPresetFile (const juce::File& file, juce::String& reason);
    static bool writePresetFile (const juce::ValueTree& tree, const juce::File& target);

    // Preset files larger than this are refused unread: a preset is a few kilobytes.
    static constexpr juce::int64 maximumPresetFileSize = 1 << 20;

    juce::AudioProcessorValueTreeState& valueTreeState;
    std::vector<juce::ValueTree> factoryPresets;
    std::vector<juce::ValueTree> userPresets;
    std::vector<juce::ValueTree> presets;
    juce::int64 currentPresetIndex = 0;
    juce::ListenerList<Listener> listeners;
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
} // namespace brumo
