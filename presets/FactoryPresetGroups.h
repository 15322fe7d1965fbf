#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace brumo
{
// The factory presets' groups in display order (the preset list and the browser menu),
// each with its categories in display order; a group without categories lists its
// presets directly, under the empty category. The embedded factory preset files are
// numbered in this order too, and the counts say how many each holds: first a group's
// presets without a category, then each category's. Of a group with categories, only
// the first group's presets without one are listed: they are the start presets, ahead
// of all others.
struct FactoryPresetGroup
{
    struct Category
    {
        const char* name;
        int presets;
    };

    const char* name;
    int presetsWithoutCategory;
    std::vector<Category> categories;
};

inline const FactoryPresetGroup factoryPresetGroups[] = {
    { "Brumo", 1, { { "Lead", 10 }, { "Backs", 2 }, { "Adlibs", 4 }, { "FXs", 4 } } },
    { "Zolvane", 8, {} },
    { "Silvaret", 9, {} },
    { "Stream & Video", 5, {} },
    { "Music Styles", 0, { { "Dub & Reggae", 5 }, { "EDM & Electronic", 6 }, { "Pop", 4 }, { "Rap & RnB", 6 }, { "Rock & Metal", 4 } } },
};

// The start presets: the first group's presets without a category.
inline bool isStartPreset (const juce::String& artist, const juce::String& category)
{
    return artist == factoryPresetGroups[0].name && category.isEmpty();
}
} // namespace brumo
