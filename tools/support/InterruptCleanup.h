#pragma once

#include <string>

namespace aurelo
{
// Keeps a temporary file from outliving a tool stopped by Ctrl-C, Ctrl-\, a kill or
// a closed terminal. While one lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT first
// remove the temporary file it made (if it still exists under that name), then end
// the process as the signal would have; signals the process ignores stay ignored.
// SIGXFSZ, when at its default action, is ignored meanwhile: a write past the file
// size limit (ulimit -f) then fails with an error the writer reports and cleans up
// after, instead of ending the process. The file is made and renamed with the
// handled signals held, so none falls between a step and its bookkeeping. One at a
// time per process.
class InterruptCleanup
{
public:
    InterruptCleanup();
    ~InterruptCleanup();  // removes a file still made, restores the previous actions

    InterruptCleanup (const InterruptCleanup&) = delete;
    InterruptCleanup& operator= (const InterruptCleanup&) = delete;

    // mkstemp on `pattern` (its name is filled in); the descriptor, or -1 with errno.
    int makeTemporaryFile (std::string& pattern);

    // Renames the temporary file to `target`; true when done, after which it is no
    // longer removed. errno tells why otherwise.
    bool renameTo (const char* target);

private:
    void remove();
};
} // namespace aurelo
