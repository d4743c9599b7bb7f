#include "tools/removal_on_signal.h"

#include <atomic>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace talvero::tools {
namespace {

// Read by the handler, so only a lock-free pointer to a name made before.
std::atomic<const char*> fileToRemove{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

#if defined(_WIN32)

// Runs on a thread of its own. A file open for writing is only marked for deletion: it goes when
// the process ends and its handles close. The process ends here with the status Windows gives a
// program ended by Ctrl+C, as the system's own handler would (Wine's would exit with 0).
BOOL WINAPI removeOnControlEvent(DWORD) {
    if (const char* path = fileToRemove.load()) DeleteFileA(path);
    ExitProcess(STATUS_CONTROL_C_EXIT);
    return TRUE;
}

void installHandlers() {
    static const bool installed = SetConsoleCtrlHandler(removeOnControlEvent, TRUE) != 0;
    (void)installed;
}

#else

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only async-signal-safe calls: unlink, the default action back, then the signal again, which,
// blocked while this runs, ends the process as soon as it returns. The default action comes back
// only after the unlink: another thread (the graphics library's) may take a second signal of the
// same kind meanwhile, and it must not end the process before the file is gone.
extern "C" void removeAndEnd(int signal) {
    if (const char* path = fileToRemove.load()) ::unlink(path);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    ::raise(signal);
}

void installHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = removeAndEnd;
    sigemptyset(&action.sa_mask);
    for (int signal : endingSignals)
        sigaddset(&action.sa_mask, signal);
    for (int signal : endingSignals) {
        struct sigaction before {};
        // Ignored (nohup) or handled by someone else: theirs to decide.
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_DFL) {
            sigaction(signal, &action, nullptr);
        }
    }
}

#endif

}  // namespace

void removeOnSignal(const char* path) {
    installHandlers();
    fileToRemove.store(path);
}

void forgetRemovalOnSignal() {
    fileToRemove.store(nullptr);
}

#if defined(_WIN32)
SignalsHeldBack::SignalsHeldBack() {}
SignalsHeldBack::~SignalsHeldBack() {}
#else
SignalsHeldBack::SignalsHeldBack() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : endingSignals)
        sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &saved_);
}
SignalsHeldBack::~SignalsHeldBack() {
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
}
#endif

}  // namespace talvero::tools
