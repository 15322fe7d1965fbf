#pragma once

#include <initializer_list>
#include <string>
#include <sys/types.h>

namespace aurelo::test
{
// A private X server (Xvfb) for as long as the object lives. Xvfb picks a free display
// number itself (-displayfd), so several test processes can run side by side; the
// server goes with the test process even when that one is killed.
class VirtualDisplay
{
public:
    VirtualDisplay (int width, int height);
    ~VirtualDisplay();

    VirtualDisplay (const VirtualDisplay&) = delete;
    VirtualDisplay& operator= (const VirtualDisplay&) = delete;

    static bool serverInstalled();

    bool isRunning() const { return ! displayName.empty(); }
    // ":N", or empty when the server could not be started (reason() says why).
    const std::string& name() const { return displayName; }
    const std::string& reason() const { return failure; }

    // Without a window manager the server lacks the protocol atoms that the framework
    // looks up but never creates. Naming each in a root property (with xprop) creates
    // it; the server keeps them, as it does not reset when a client leaves.
    bool internAtoms (std::initializer_list<const char*> atoms);

private:
    pid_t pid = -1;
    std::string displayName, failure;
};
} // namespace aurelo::test
