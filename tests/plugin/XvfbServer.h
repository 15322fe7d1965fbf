#pragma once

#include "tests/support/VirtualDisplay.h"

#include <string>

namespace aurelo::test
{
// The process's private X server for tests that open real windows in this process:
// DISPLAY is set for this process while the server runs.
class XvfbServer
{
public:
    // The process's server, started on first use; null when Xvfb cannot be started
    // (reason() says why). It is stopped when the process exits.
    static XvfbServer* get();
    static const std::string& reason();
    // X errors reported to this process so far.
    static int xErrors();

    const std::string& display() const { return server.name(); }

private:
    XvfbServer() = default;
    bool start (std::string& error);

    VirtualDisplay server { 1600, 1000 };
};
} // namespace aurelo::test
