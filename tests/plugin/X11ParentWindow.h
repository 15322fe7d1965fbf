#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

typedef struct _XDisplay Display;

namespace aurelo::test
{
// A host's window for an embedded plug-in editor, on the test's own X connection:
// created and mapped at the root's origin; its pixels (the editor's included) can be
// read back as the screen shows them.
class X11ParentWindow
{
public:
    X11ParentWindow (int width, int height);
    ~X11ParentWindow();
    X11ParentWindow (const X11ParentWindow&) = delete;
    X11ParentWindow& operator= (const X11ParentWindow&) = delete;

    bool isValid() const { return window != 0; }
    unsigned long id() const { return window; }

    void resize (int width, int height);
    void sync();

    struct Size
    {
        int width = 0, height = 0;
    };
    Size size();
    // The first mapped child window (the embedded editor); zero size when there is none.
    Size childSize();

    // 0xRRGGBB pixels, row by row.
    struct Pixels
    {
        int width = 0, height = 0;
        std::vector<uint32_t> rgb;
        uint32_t at (int x, int y) const { return rgb[static_cast<size_t> (y * width + x)]; }
    };
    Pixels grab();

    Display* display() const { return connection; }

private:
    Display* connection = nullptr;
    unsigned long window = 0;
};
} // namespace aurelo::test
