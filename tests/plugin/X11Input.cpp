/*
 * Fakes pointer and key input through the XTest extension, on a display connection opened by the
 * constructor and kept only when the server offers that extension. Each action ends in XSync, so
 * the server has handled the events before the call returns.
 */
#include "tests/plugin/X11Input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace aurelo::test
{
X11Input::X11Input()
{
    connection = XOpenDisplay (nullptr);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Without XTest the connection is of no use, so it is closed and isValid() reports false.
    if (connection != nullptr && ! XTestQueryExtension (connection, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (connection);
        connection = nullptr;
    }
}

X11Input::~X11Input()
{
    if (connection != nullptr)
        XCloseDisplay (connection);
}

void X11Input::move (int rootX, int rootY)
{
    XTestFakeMotionEvent (connection, -1, rootX, rootY, CurrentTime);
    XSync (connection, False);
}

void X11Input::click (int rootX, int rootY)
{
    move (rootX, rootY);
    XTestFakeButtonEvent (connection, 1, True, CurrentTime);
    // Button 1 is the left button; the release is sent 30 ms after the press.
    XTestFakeButtonEvent (connection, 1, False, 30);
    XSync (connection, False);
}

void X11Input::key (const char* keysymName)
{
    const auto code = XKeysymToKeycode (connection, XStringToKeysym (keysymName));
    // A keysym name the server cannot map to a keycode gives 0, and nothing is sent.
    if (code == 0)
        return;
    XTestFakeKeyEvent (connection, code, True, CurrentTime);
    XTestFakeKeyEvent (connection, code, False, 10);
    XSync (connection, False);
}
} // namespace aurelo::test
