#pragma once

typedef struct _XDisplay Display;

namespace aurelo::test
{
// Mouse and keyboard input through the X server's test extension, on a connection of
// its own, so it may be used from a thread while another one waits inside the
// plug-in (a popup menu runs a modal loop there).
class X11Input
{
public:
    X11Input();
    ~X11Input();
    X11Input (const X11Input&) = delete;
    X11Input& operator= (const X11Input&) = delete;

    bool isValid() const { return connection != nullptr; }

    // Left click at a point of the root window.
    void click (int rootX, int rootY);
    void move (int rootX, int rootY);
    void key (const char* keysymName);

private:
    Display* connection = nullptr;
};
} // namespace aurelo::test
