/*
 * Lists every artwork file the tool emits, each as a relative path paired with a deferred function
 * that draws and encodes its bytes, and writes that list to disk. The helpers png, image and icon
 * wrap a drawing function, so nothing is rendered until an item's make is called. writeAll walks
 * the list in order: for each item it makes the item's folder, renders the item and hands the
 * bytes to SafeFileWriter, stopping at the first failure.
 */
#include "tools/aurelo-artwork/ArtworkSet.h"

#include "tools/aurelo-artwork/BackgroundArt.h"
#include "tools/aurelo-artwork/BypassArt.h"
#include "tools/aurelo-artwork/DelayStepperArt.h"
#include "tools/aurelo-artwork/FaceArt.h"
#include "tools/aurelo-artwork/IconArt.h"
#include "tools/aurelo-artwork/KnobArt.h"
#include "tools/aurelo-artwork/PingPongArt.h"
#include "tools/aurelo-artwork/ReverbButtonArt.h"
#include "tools/aurelo-artwork/SectionButtonArt.h"
#include "tools/support/SafeFileWriter.h"

#include <juce_graphics/juce_graphics.h>

namespace aurelo
{
namespace
{
// Encodes the image as PNG into an in-memory stream and returns the stream's bytes, so callers get
// file contents without touching disk.
juce::MemoryBlock png (const juce::Image& image)
{
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream (image, stream);
    return stream.getMemoryBlock();
}

// Captures draw by value and runs it only when make is called, so building the list renders
// nothing; for example "knob_4" becomes images/knob_4.png.
ArtworkSet::Item image (const char* name, std::function<juce::Image()> draw)
{
    return { juce::String ("images/") + name + ".png", [draw] { return png (draw()); } };
}

// Like image, but for SVG text under icons/: the string is copied out as UTF-8 bytes, without a
// terminating zero byte.
ArtworkSet::Item icon (const char* name, std::function<juce::String()> draw)
{
    return { juce::String ("icons/") + name + ".svg", [draw]
             {
                 const auto text = draw();
                 return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
             } };
}
} // namespace

// The order built here is the order writeAll writes in.
std::vector<ArtworkSet::Item> ArtworkSet::all()
{
    using Finish = KnobArt::Finish;
    std::vector<Item> items {
        image ("knob_1_jaune", [] { return KnobArt::eqKnob(); }),
        image ("knob_2_jaune", [] { return KnobArt::fxKnob (Finish::yellow); }),
        image ("knob_2_gris", [] { return KnobArt::fxKnob (Finish::grey); }),
        image ("knob_3_jaune", [] { return KnobArt::smallKnob (Finish::yellow); }),
        image ("knob_3_gris", [] { return KnobArt::smallKnob (Finish::grey); }),
        image ("knob_4", [] { return KnobArt::trimKnob(); }),
        image ("knob_5", [] { return KnobArt::compPointer(); }),
        image ("background", [] { return BackgroundArt::draw(); }),
        icon ("save", [] { return IconArt::save(); }),
        icon ("menu", [] { return IconArt::menu(); }),
    };
    // Each section yields two files, e.g. EQ gives images/EQ_over.png when over is true and
    // images/EQ_on.png when it is false, so four sections add eight.
    const struct
    {
        const char* prefix;
        brumo::EditorLayout::Section section;
    } sections[] = { { "EQ", brumo::EditorLayout::Section::eq }, { "FX", brumo::EditorLayout::Section::fx },
                     { "DLY", brumo::EditorLayout::Section::delay }, { "REV", brumo::EditorLayout::Section::reverb } };
    for (const auto& s : sections)
        for (const auto over : { true, false })
            items.push_back ({ juce::String ("images/") + s.prefix + (over ? "_over" : "_on") + ".png",
                               [s, over] { return png (SectionButtonArt::draw (s.section, over)); } });
    // File names keep the lower-case word, e.g. images/short_ON.png, while the drawn caption is
    // upper-cased to SHORT.
    for (const auto* word : { "short", "small", "big", "lush" })
        items.push_back ({ juce::String ("images/") + word + "_ON.png",
                           [word] { return png (ReverbButtonArt::draw (juce::String (word).toUpperCase())); } });
    items.push_back (image ("button_on", [] { return PingPongArt::draw (true); }));
    items.push_back (image ("button_off", [] { return PingPongArt::draw (false); }));

    using Piece = DelayStepperArt::Piece;
    const struct
    {
        const char* name;
        Piece piece;
    } stepper[] = { { "delay_label", Piece::label }, { "delay_left_up", Piece::leftUp }, { "delay_left_down", Piece::leftDown },
                    { "delay_right_up", Piece::rightUp }, { "delay_right_down", Piece::rightDown } };
    for (const auto& s : stepper)
        items.push_back ({ juce::String ("images/") + s.name + ".png", [s] { return png (DelayStepperArt::draw (s.piece)); } });
    items.push_back (image ("bypassed", [] { return BypassArt::draw(); }));

    // Faces are numbered from zero, so a count of 3 gives face_0 to face_2, and a count of zero
    // adds none.
    for (int face = 0; face < FaceArt::count; ++face)
        items.push_back ({ "images/face_" + juce::String (face) + ".png", [face] { return png (FaceArt::draw (face)); } });
    return items;
}

// Calls all() afresh and renders each item inside the loop, one at a time, rather than all up
// front.
bool ArtworkSet::writeAll (const juce::File& folder, juce::String& error)
{
    for (const auto& item : all())
    {
        const auto file = folder.getChildFile (item.path);
        // Items carry subfolders such as images/ and icons/, so each file's parent is created
        // first; an existing folder is not an error.
        const auto created = file.getParentDirectory().createDirectory();
        if (created.failed())
        {
            error = "cannot create " + file.getParentDirectory().getFullPathName() + ": " + created.getErrorMessage();
            return false;
        }
        // Whole or not at all: a full disk or the file size limit leaves the old file.
        const auto written = SafeFileWriter::write (file, item.make());
        // Files written before a failure stay on disk, and later items are not attempted.
        if (written.failed())
        {
            error = written.getErrorMessage();
            return false;
        }
    }
    return true;
}
} // namespace aurelo
