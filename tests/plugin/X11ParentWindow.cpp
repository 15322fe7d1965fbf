/*
 * Creates a plain black top-level window at the root's origin on its own display connection, maps
 * it, and answers questions about it. XSync follows each change so the server has acted before a
 * test looks. grab() reads size() to choose the region it copies. childSize() searches the
 * window's children for the first one the server actually shows.
 */
#include "tests/plugin/X11ParentWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace aurelo::test
{
X11ParentWindow::X11ParentWindow (int width, int height)
{
    connection = XOpenDisplay (nullptr);
    // Without a display, window stays 0, so isValid() is false and the destructor does nothing.
    if (connection == nullptr)
        return;

    const int screen = DefaultScreen (connection);
    window = XCreateSimpleWindow (connection, RootWindow (connection, screen), 0, 0, static_cast<unsigned> (width),
                                  static_cast<unsigned> (height), 0, BlackPixel (connection, screen),
                                  BlackPixel (connection, screen));
    // Mapping makes the window, and anything embedded in it, viewable; XSync waits until the
    // server has done this.
    XMapWindow (connection, window);
    XSync (connection, False);
}

X11ParentWindow::~X11ParentWindow()
{
    if (connection == nullptr)
        return;
    if (window != 0)
        XDestroyWindow (connection, window);
    XCloseDisplay (connection);
}

void X11ParentWindow::resize (int width, int height)
{
    XResizeWindow (connection, window, static_cast<unsigned> (width), static_cast<unsigned> (height));
    XSync (connection, False);
}

void X11ParentWindow::sync() { XSync (connection, False); }

X11ParentWindow::Size X11ParentWindow::size()
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (connection, window, &attributes);
    return { attributes.width, attributes.height };
}

X11ParentWindow::Size X11ParentWindow::childSize()
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Size result;
    // XQueryTree returns zero on failure, which leaves result at zero size. The children array it
    // allocates must be released with XFree.
    if (XQueryTree (connection, window, &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes {};
            // map_state is IsViewable only when the child and all its ancestors are mapped, so
            // hidden children are passed over.
            if (XGetWindowAttributes (connection, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            {
                result = { attributes.width, attributes.height };
                break;
            }
        }
        if (children != nullptr)
            XFree (children);
    }
    return result;
}

X11ParentWindow::Pixels X11ParentWindow::grab()
{
    Pixels pixels;
    const auto s = size();
    XImage* image = XGetImage (connection, window, 0, 0, static_cast<unsigned> (s.width), static_cast<unsigned> (s.height),
                               AllPlanes, ZPixmap);
    // A failed XGetImage gives Pixels with zero width and height and no data.
    if (image == nullptr)
        return pixels;

    pixels.width = s.width;
    pixels.height = s.height;
    // Pixels are stored row by row, and the mask keeps the low 24 bits. For example, x=3, y=2 in a
    // 100-wide window lands at index 203.
    pixels.rgb.resize (static_cast<size_t> (s.width * s.height));
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            pixels.rgb[static_cast<size_t> (y * s.width + x)] = static_cast<uint32_t> (XGetPixel (image, x, y) & 0xffffff);
    XDestroyImage (image);
    return pixels;
}

} // namespace aurelo::test
