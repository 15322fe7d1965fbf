#pragma once

#include <string>

namespace aurelo::test
{
// A home folder of this process's own, made under the temporary folder ($TMPDIR, or
// /tmp), or inside the private home of the test process that started this one, with
// a unique name and removed with everything in it when the object goes.
// HOME and the XDG base folders (configuration, cache, data, state and the runtime
// folder) point into it for as long as the process runs, so that nothing the tests
// start (a processor's user preset folder under Documents, the framework's look-up of
// the desktop theme through GLib's settings, which keeps a file in the cache or
// runtime folder) reaches the user's own. Made before anything reads those variables:
// first thing in a test executable's main.
class PrivateHome
{
public:
    PrivateHome();
    ~PrivateHome();

    PrivateHome (const PrivateHome&) = delete;
    PrivateHome& operator= (const PrivateHome&) = delete;

    const std::string& path() const noexcept { return folder; }

    // Every private home's name starts with this.
    static constexpr const char* namePrefix = "aurelo-tests-home-";

private:
    std::string folder;
};
} // namespace aurelo::test
