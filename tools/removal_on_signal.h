// A file removed when the process is ended from outside: SIGINT, SIGTERM and SIGHUP on POSIX
// systems, Ctrl+C, Ctrl+Break and closing the console on Windows. The process then ends as the
// signal would have ended it (killed by that signal: exit status 128 + its number in a shell).
// Signals the process ignores stay ignored, and handlers set before are left alone.
#pragma once

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace talvero::tools {

// From now on the named file is removed if such a signal comes. One file at a time: a later call
// takes the place of an earlier one. path must stay valid until forgetRemovalOnSignal.
void removeOnSignal(const char* path);

// The file is no longer removed.
void forgetRemovalOnSignal();

// Holds those signals back until the guard is gone, for a step that must not be cut short.
class SignalsHeldBack {
  public:
    SignalsHeldBack();
    ~SignalsHeldBack();
    SignalsHeldBack(const SignalsHeldBack&) = delete;
    SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

#if !defined(_WIN32)
  private:
    sigset_t saved_;
#endif
};

}  // namespace talvero::tools
