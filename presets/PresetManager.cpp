#include "presets/PresetManager.h"

#include "BinaryData.h"
#include "engine/parameters/StateValues.h"
#include "engine/parameters/Utf8Text.h"
#include "presets/FactoryPresetGroups.h"
#include "presets/FolderListing.h"
#include "presets/PresetProperties.h"
#include "presets/RegularFileReader.h"
#include "presets/WellFormedOutline.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace brumo
{
namespace
{
const juce::String filePattern ("*.aurelo_preset");
const juce::String dottedExtension (".aurelo_preset");

// Compared on bytes: a name need not be UTF-8, and the extension is ASCII.
bool hasPresetExtension (const std::string& name)
{
    const auto suffix = dottedExtension.toStdString();
    if (name.size() < suffix.size())
        return false;

    for (std::size_t i = 0; i < suffix.size(); ++i)
    {
        const char c = name[name.size() - suffix.size() + i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c) != suffix[i])
            return false;
    }

    return true;
}

juce::String textOf (const juce::ValueTree& tree, const juce::Identifier& property)
{
    return tree.getProperty (property).toString();
}

// A "value" that reads as NaN would pass through the parameter ranges unclamped and
// reach the audio chain; such a file is treated as malformed.
bool hasOnlyUsableValues (const juce::ValueTree& tree)
{
    for (const auto& child : tree)
    {
        if (child.hasType (paramType) && child.hasProperty (valueProperty)
            && std::isnan (numberOf (child.getProperty (valueProperty))))
            return false;

        if (! hasOnlyUsableValues (child))
            return false;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parsePresetText (const juce::String& text)
{
    if (! hasWellFormedOutline (text.toStdString()))
        return {};

    // The parser carries on past some faults (an unknown entity) but records them.
    juce::XmlDocument document (text);
    auto root = document.getDocumentElement();
    if (document.getLastParseError().isNotEmpty())
        return {};

    return root;
}

juce::ValueTree usableOrInvalid (juce::ValueTree tree)
{
    replaceTextTheFrameworkMisreads (tree);
    if (! tree.isValid() || ! hasOnlyUsableValues (tree))
        return {};

    return tree;
}

juce::ValueTree treeFromText (const juce::String& text)
{
    const auto root = parsePresetText (text);
    return root == nullptr ? juce::ValueTree() : usableOrInvalid (juce::ValueTree::fromXml (*root));
}

// A file in the user folder may be up to a megabyte of well-formed text (hundreds of
// entries, long texts), and every user preset stays in memory for the life of the
// instance. So only what applying a preset uses is kept: the root's "name", "artist"
// and "category", and the PARAM children with their "id" and "value". The value tree
// state applies the children in order, so of several children with one id only the
// last counts and only it is kept. A file written by this system has nothing else, so
// it reads as before.
constexpr int maximumPresetEntries = 64;      // 30 parameters, a few retired ids, room to spare
constexpr int maximumIdLength = 64;           // longer ids name no parameter
constexpr int maximumValueLength = 64;        // longer texts are kept as the number they read as
constexpr int maximumDescriptionLength = 256; // a name typed for a file fits

juce::String boundedText (const juce::String& text)
{
    return text.length() <= maximumDescriptionLength ? text : text.substring (0, maximumDescriptionLength);
}

// An element's attributes in file order, in one walk of the element's list (reading
// them by index walks the list from its start each time). The set takes an attribute
// "base64:x" with a valid base64 value as "x" holding bytes; the text read here skips
// those, as it did not name a property of a preset.
juce::NamedValueSet attributesOf (const juce::XmlElement& element)
{
    juce::NamedValueSet attributes;
    attributes.setFromXmlAttributes (element);
    return attributes;
}

juce::ValueTree presetFromFileRoot (const juce::XmlElement& root)
{
    const auto& tag = root.getTagName();
    juce::ValueTree preset (tag.length() <= maximumIdLength ? juce::Identifier (tag) : stateType);

    for (const auto& [name, value] : attributesOf (root))
        if (! value.isBinaryData() && (name == nameProperty || name == artistProperty || name == categoryProperty))
            preset.setProperty (name, boundedText (value.toString()), nullptr);

    std::vector<const juce::XmlElement*> entries;
    std::map<juce::String, std::size_t> lastEntryOf;
    for (const auto* child : root.getChildIterator())
    {
        if (child->getTagName() != paramType.toString())
            continue;

        const auto& id = child->getStringAttribute (idProperty);
        if (id.isEmpty() || id.length() > maximumIdLength)
            continue;

        lastEntryOf[id] = entries.size();
        entries.push_back (child);
    }

    int kept = 0;
    for (std::size_t i = 0; i < entries.size() && kept < maximumPresetEntries; ++i)
    {
        const auto& entry = *entries[i];
        if (lastEntryOf[entry.getStringAttribute (idProperty)] != i)
            continue;

        juce::ValueTree param (paramType);
        for (const auto& [name, value] : attributesOf (entry))
        {
            if (value.isBinaryData())
                continue;

            const auto text = value.toString();
            if (name == idProperty)
                param.setProperty (idProperty, text, nullptr);
            else if (name == valueProperty)
                param.setProperty (valueProperty, text.length() <= maximumValueLength ? juce::var (text) : juce::var (numberOf (text)), nullptr);
        }

        preset.appendChild (param, nullptr);
        ++kept;
    }

    return preset;
}

juce::ValueTree presetFromFileContents (const RegularFileReader::Contents& contents, juce::String& reason)
{
    if (! contents.ok())
    {
        reason = contents.failure;
        return {};
    }

    // The framework reads bytes that pass its own loose UTF-8 check as they are, and
    // other bytes as Windows-1252. What its check lets through but is not UTF-8
    // (overlong forms, surrogates, values past U+10FFFF) would keep bytes that its
    // string functions misread, so such a file is refused. Nothing after a zero
    // byte is read as text.
    const auto* bytes = static_cast<const char*> (contents.data.getData());
    const auto size = static_cast<int> (contents.data.getSize());
    const auto textBytes = static_cast<std::size_t> (std::find (bytes, bytes + size, '\0') - bytes);
    if (! Utf8Text::isValid (bytes, textBytes) && juce::CharPointer_UTF8::isValidString (bytes, size))
    {
        reason = "not UTF-8 text";
        return {};
    }

    auto root = parsePresetText (juce::String::createStringFromData (bytes, size));
    auto tree = root == nullptr ? juce::ValueTree() : usableOrInvalid (presetFromFileRoot (*root));

    // Every attribute and tag name the parser met went into the framework's pool of
    // names, which inserts by a linear search and sheds unused names only every half
    // minute; a folder of files full of new names would then cost time quadratic in
    // the folder. The kept tree uses a handful of names, so the rest go now.
    root.reset();
    juce::StringPool::getGlobalPool().garbageCollect();

    reason = tree.isValid() ? juce::String() : juce::String ("not a well-formed preset file");
    return tree;
}

// GCC's dangling-pointer analysis misreads the framework's listener list, which
// registers a stack iterator for the duration of a call and removes it afterwards.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
template <typename Callback>
void callListeners (juce::ListenerList<PresetManager::Listener>& listeners, Callback&& callback)
{
    listeners.call (std::forward<Callback> (callback));
}
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Opens a chooser on the preset folder and hands on the first file picked, if any.
template <typename OnChosen>
void launchPresetDialog (std::unique_ptr<juce::FileChooser>& chooser, const juce::String& title, int mode,
                         OnChosen onChosen)
{
    chooser.reset();
    chooser = PresetManager::createPresetFileChooser (title, PresetManager::getPresetFolder());
    chooser->launchAsync (mode | juce::FileBrowserComponent::canSelectFiles,
                          [onChosen] (const juce::FileChooser& done) {
                              const auto results = done.getResults();
                              if (! results.isEmpty())
                                  onChosen (results.getReference (0));
                          });
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state)
    : valueTreeState (state),
      factoryPresets (createFactoryPresets()),
      userPresets (loadUserPresets()),
      presets (sortPresets (factoryPresets, userPresets))
{
}

PresetManager::~PresetManager() = default;

juce::File PresetManager::getPresetFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                            .getChildFile ("Brumo")
                            .getChildFile ("Aurelo");

    if (! folder.exists())
        folder.createDirectory();

    return folder;
}

std::vector<juce::ValueTree> PresetManager::loadUserPresets()
{
    std::vector<juce::ValueTree> result;
    const FolderListing folder (getPresetFolder());

    // Matched without regard to case on every platform, as the target platform's
    // file names are. Entries that are not regular files are refused by the reader.
    for (const auto& name : folder.names())
    {
        if (! hasPresetExtension (name))
            continue;

        juce::String reason;
        auto preset = presetFromFileContents (RegularFileReader::read (folder.descriptor(), name.c_str(), maximumPresetFileSize),
                                              reason);
        if (preset.isValid())
            result.push_back (std::move (preset));
    }

    return result;
}

std::vector<juce::ValueTree> PresetManager::sortPresets (const std::vector<juce::ValueTree>& factory,
                                                         const std::vector<juce::ValueTree>& user)
{
    std::vector<juce::ValueTree> result;

    const auto addWhere = [&] (auto&& matches) {
        for (const auto& preset : factory)
            if (matches (textOf (preset, artistProperty), textOf (preset, categoryProperty)))
                result.push_back (preset);
    };

    addWhere (isStartPreset);

    for (const auto& group : factoryPresetGroups)
    {
        const juce::String name (group.name);
        if (group.categories.empty())
            addWhere ([&name] (const juce::String& artist, const juce::String&) { return artist == name; });

        for (const auto& wanted : group.categories)
            addWhere ([&name, &wanted] (const juce::String& artist, const juce::String& category) {
                return artist == name && category == wanted.name;
            });
    }

    result.insert (result.end(), user.begin(), user.end());
    return result;
}

PresetManager::MenuTree PresetManager::getPresetMenuTree() const
{
    MenuTree tree;

    for (const auto& group : factoryPresetGroups)
    {
        auto& categories = tree[group.name];
        if (group.categories.empty())
            categories[{}];

        for (const auto& category : group.categories)
            categories[category.name];
    }

    for (const auto& preset : factoryPresets)
    {
        const auto artist = textOf (preset, artistProperty);
        if (artist.isEmpty())
            continue;

        const auto group = tree.find (artist);
        if (group == tree.end())
            continue;

        const auto category = group->second.find (textOf (preset, categoryProperty));
        if (category == group->second.end())
            continue;

        category->second.push_back (preset);
    }

    return tree;
}

void PresetManager::rescanPresets()
{
    userPresets = loadUserPresets();
    presets = sortPresets (factoryPresets, userPresets);
    callListeners (listeners, [this] (Listener& l) { l.presetListChanged (*this); });
}

void PresetManager::loadPreset (const juce::ValueTree& preset)
{
    if (preset.isValid())
    {
        // The value tree state connects every appended PARAM child to its parameter
        // and sets the parameter from it; parameters the preset does not list keep
        // their values.
        if (preset == valueTreeState.state)
        {
        }
        else if (holdsTextTheFrameworkMisreads (preset))
        {
            // Files are cleaned when they are read; a tree made elsewhere is cleaned here.
            auto readable = preset.createCopy();
            replaceTextTheFrameworkMisreads (readable);
            valueTreeState.state.copyPropertiesAndChildrenFrom (readable, nullptr);
        }
        else
        {
            valueTreeState.state.copyPropertiesAndChildrenFrom (preset, nullptr);
        }

        currentPresetIndex = indexOfPreset (preset);
    }

    callListeners (listeners, [this] (Listener& l) { l.currentPresetChanged (*this); });
}

juce::int64 PresetManager::indexOfPreset (const juce::ValueTree& preset) const
{
    const auto name = textOf (preset, nameProperty);

    for (std::size_t i = 0; i < presets.size(); ++i)
        if (textOf (presets[i], nameProperty) == name)
            return static_cast<juce::int64> (i);

    return 0;
}

void PresetManager::savePreset (const juce::File& target)
{
    // The preset is named after the file: its name without the extension (a leading
    // point does not start an extension).
    const auto path = target.getFullPathName();
    const int start = path.lastIndexOfChar (juce::File::getSeparatorChar()) + 1;
    const int dot = path.lastIndexOfChar ('.');
    const auto name = dot > start ? path.substring (start, dot) : path.substring (start);

    valueTreeState.state.setProperty (nameProperty, name, nullptr);
    writePresetFile (valueTreeState.state, target);
    callListeners (listeners, [this] (Listener& l) { l.currentPresetChanged (*this); });
    rescanPresets();
}

juce::File PresetManager::saveTargetFor (const juce::File& chosen)
{
    // Only an extension is added: a point in a typed name ("Take 2.5") is part of the
    // name, and replacing what follows it would overwrite another preset ("Take 2").
    return chosen.getFileName().endsWithIgnoreCase (dottedExtension)
               ? chosen
               : chosen.getSiblingFile (chosen.getFileName() + dottedExtension);
}

void PresetManager::loadNextPreset()
{
    const auto size = static_cast<juce::int64> (presets.size());
    if (size == 0)
        return;

    currentPresetIndex = currentPresetIndex + 1;
    if (currentPresetIndex < 0 || currentPresetIndex >= size)
        currentPresetIndex = 0;

    loadPreset (presets[static_cast<std::size_t> (currentPresetIndex)]);
}

void PresetManager::loadPreviousPreset()
{
    const auto size = static_cast<juce::int64> (presets.size());
    if (size == 0)
        return;

    currentPresetIndex = currentPresetIndex - 1;
    if (currentPresetIndex < 0 || currentPresetIndex >= size)
        currentPresetIndex = size - 1;

    loadPreset (presets[static_cast<std::size_t> (currentPresetIndex)]);
}

std::unique_ptr<juce::FileChooser> PresetManager::createPresetFileChooser (const juce::String& title,
                                                                           const juce::File& folder)
{
    return std::make_unique<juce::FileChooser> (title, folder, filePattern, true, false, nullptr);
}

void PresetManager::launchLoadDialog()
{
    launchPresetDialog (fileChooser, "Please select a preset", juce::FileBrowserComponent::openMode,
                        [this] (const juce::File& chosen) { loadPreset (readPresetFile (chosen)); });
}

void PresetManager::launchSaveDialog()
{
    launchPresetDialog (fileChooser, "Please select a preset name", juce::FileBrowserComponent::saveMode,
                        [this] (const juce::File& chosen) { savePreset (saveTargetFor (chosen)); });
}

std::vector<juce::ValueTree> PresetManager::createFactoryPresets()
{
    std::vector<juce::ValueTree> result;

    int number = 0;

    const auto addPresets = [&] (const juce::String& group, const juce::String& category, int count) {
        for (const auto end = number + count; number < end; ++number)
        {
            const auto resource = juce::String::formatted ("factory_preset_%02d_aurelo_preset", number);
            int size = 0;
            const char* data = BinaryData::getNamedResource (resource.toRawUTF8(), size);
            auto preset = data == nullptr ? juce::ValueTree() : treeFromText (juce::String (data, static_cast<std::size_t> (size)));
            if (! preset.isValid())
                continue;

            preset.setProperty (artistProperty, group, nullptr);
            if (category.isNotEmpty())
                preset.setProperty (categoryProperty, category, nullptr);

            result.push_back (std::move (preset));
        }
    };

    for (const auto& group : factoryPresetGroups)
    {
        addPresets (group.name, {}, group.presetsWithoutCategory);
        for (const auto& category : group.categories)
            addPresets (group.name, category.name, category.presets);
    }

    return result;
}

juce::ValueTree PresetManager::readPresetFile (const juce::File& file)
{
    juce::String reason;
    return readPresetFile (file, reason);
}

juce::ValueTree PresetManager::readPresetFile (const juce::File& file, juce::String& reason)
{
    return presetFromFileContents (RegularFileReader::read (file, maximumPresetFileSize), reason);
}

bool PresetManager::writePresetFile (const juce::ValueTree& tree, const juce::File& target)
{
    const auto xml = tree.createXml();
    if (xml == nullptr)
        return false;

    juce::TemporaryFile temporary (target);

    {
        juce::FileOutputStream stream (temporary.getFile(), 32768);
        if (! stream.openedOk())
            return false;

        xml->writeTo (stream, juce::XmlElement::TextFormat());
        stream.flush();

        // A short write (full disk, lost volume) must not replace a good file.
        if (stream.getStatus().failed())
            return false;
    }

    return temporary.getFile().existsAsFile() && temporary.overwriteTargetFileWithTemporary();
}
} // namespace brumo
