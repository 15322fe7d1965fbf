#pragma once

#include <string>
#include <sys/types.h>

namespace aurelo::test
{
// A private X server for tests that open real windows: Xvfb picks a free display
// number itself (-displayfd), so several test processes can run side by side.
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

    ~XvfbServer();
    const std::string& display() const { return name; }

private:
    XvfbServer() = default;
    bool start (std::string& error);

    pid_t pid = -1;
    std::string name;
};
} // namespace aurelo::test
