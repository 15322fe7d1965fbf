#include "tests/plugin/XvfbServer.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <memory>

namespace aurelo::test
{
namespace
{
std::atomic<int> errorCount { 0 };

std::string& failure()
{
    static std::string text;
    return text;
}
} // namespace

XvfbServer* XvfbServer::get()
{
    static std::unique_ptr<XvfbServer> server = [] {
        std::unique_ptr<XvfbServer> s (new XvfbServer());
        if (! s->start (failure()))
            s.reset();
        return s;
    }();
    return server.get();
}

const std::string& XvfbServer::reason() { return failure(); }

int XvfbServer::xErrors() { return errorCount.load(); }

bool XvfbServer::start (std::string& error)
{
    if (! server.isRunning())
    {
        error = server.reason();
        return false;
    }
    setenv ("DISPLAY", server.name().c_str(), 1);

    // As a host does: several connections on several threads, and X errors (a plug-in
    // asking for a window-manager property that no window manager has made) are
    // counted instead of ending the process.
    XInitThreads();
    XSetErrorHandler ([] (Display*, XErrorEvent*) {
        ++errorCount;
        return 0;
    });
    return true;
}
} // namespace aurelo::test
