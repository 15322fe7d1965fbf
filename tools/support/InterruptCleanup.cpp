/*
 * Installs process-wide handlers that unlink one temporary file and re-raise the signal, and
 * ignores SIGXFSZ while it is active. The temporary path and its flag are file-level globals
 * shared by the methods and the handler. Every method that changes them runs inside a SignalsHeld
 * scope, which blocks the handled signals for the calling thread and restores the previous mask on
 * exit. The constructor records each previous action so that the destructor puts back only the
 * ones it replaced.
 */
#include "tools/support/InterruptCleanup.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

namespace aurelo
{
namespace
{
constexpr int handledSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT };
constexpr int numHandled = static_cast<int> (sizeof (handledSignals) / sizeof (handledSignals[0]));

// Written only with the signals held; read by the handler.
char temporaryPath[PATH_MAX];
// The handler reads this flag through volatile sig_atomic_t. The path is always written before the
// flag is set, so the handler never sees a set flag with a half-written path.
volatile sig_atomic_t haveTemporary = 0;

struct sigaction previousActions[numHandled];
// Marks which signals got the handler, so that the destructor restores only those.
bool installed[numHandled] = {};

struct sigaction previousFileSizeAction;
bool ignoringFileSize = false;

// Only async-signal-safe calls: unlink, then the signal again with its default
// action (SA_RESETHAND restored it; it is delivered once the handler returns).
extern "C" void removeAndEnd (int signalNumber)
{
    // errno is saved and restored so that unlink or raise cannot change it for the interrupted
    // code.
    const int savedErrno = errno;
    if (haveTemporary != 0)
        ::unlink (temporaryPath);
    haveTemporary = 0;
    ::raise (signalNumber);
    errno = savedErrno;
}

class SignalsHeld
{
public:
    SignalsHeld()
    {
        sigset_t set;
        sigemptyset (&set);
        for (const int s : handledSignals)
            sigaddset (&set, s);
        pthread_sigmask (SIG_BLOCK, &set, &previous);
    }

    ~SignalsHeld()
    {
        const int savedErrno = errno;
        pthread_sigmask (SIG_SETMASK, &previous, nullptr);
        errno = savedErrno;
    }

    SignalsHeld (const SignalsHeld&) = delete;
    SignalsHeld& operator= (const SignalsHeld&) = delete;

private:
    sigset_t previous;
};
} // namespace

InterruptCleanup::InterruptCleanup()
{
    const SignalsHeld held;
    for (int i = 0; i < numHandled; ++i)
    {
        installed[i] = false;
        // A signal that was ignored, or whose action cannot be read, keeps its action.
        if (::sigaction (handledSignals[i], nullptr, &previousActions[i]) != 0
            || previousActions[i].sa_handler == SIG_IGN)
            continue;

        struct sigaction action {};
        action.sa_handler = removeAndEnd;
        // SA_RESETHAND restores the default action on entry, so the raise ends the process. The
        // mask blocks the other handled signals while the handler unlinks.
        action.sa_flags = SA_RESETHAND;
        sigemptyset (&action.sa_mask);
        for (const int s : handledSignals)
            sigaddset (&action.sa_mask, s);
        installed[i] = ::sigaction (handledSignals[i], &action, nullptr) == 0;
    }

    // By default a write past the file size limit ends the process with SIGXFSZ, and
    // the file would stay; ignored, the write fails with EFBIG and is reported.
    ignoringFileSize = false;
    if (::sigaction (SIGXFSZ, nullptr, &previousFileSizeAction) == 0 && previousFileSizeAction.sa_handler == SIG_DFL)
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset (&ignore.sa_mask);
        ignoringFileSize = ::sigaction (SIGXFSZ, &ignore, nullptr) == 0;
    }
}

InterruptCleanup::~InterruptCleanup()
{
    // The file is removed before the handlers go, so at no point does a file exist without a
    // handler to remove it.
    remove();
    const SignalsHeld held;
    for (int i = 0; i < numHandled; ++i)
        if (installed[i])
            ::sigaction (handledSignals[i], &previousActions[i], nullptr);
    if (ignoringFileSize)
        ::sigaction (SIGXFSZ, &previousFileSizeAction, nullptr);
}

int InterruptCleanup::makeTemporaryFile (std::string& pattern)
{
    const SignalsHeld held;
    // A pattern that leaves no room for the terminator in temporaryPath is refused rather than
    // cut.
    if (pattern.size() >= sizeof (temporaryPath))
    {
        errno = ENAMETOOLONG;
        return -1;
    }

    const int descriptor = ::mkstemp (pattern.data());
    if (descriptor >= 0)
    {
        // Copies the name mkstemp filled in, with its terminator, before setting the flag.
        std::memcpy (temporaryPath, pattern.c_str(), pattern.size() + 1);
        haveTemporary = 1;
    }
    return descriptor;
}

bool InterruptCleanup::renameTo (const char* target)
{
    const SignalsHeld held;
    if (haveTemporary == 0)
        errno = ENOENT;
    if (haveTemporary == 0 || ::rename (temporaryPath, target) != 0)
        return false;
    // Cleared after a successful rename, so neither the handler nor the destructor unlinks the
    // file that now sits at target.
    haveTemporary = 0;
    return true;
}

void InterruptCleanup::remove()
{
    const SignalsHeld held;
    if (haveTemporary != 0)
        ::unlink (temporaryPath);
    haveTemporary = 0;
}
} // namespace aurelo
