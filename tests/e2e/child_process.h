// Child processes for the end-to-end tests: started with an environment of their own, and never
// outliving the test that started them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talvero::e2e {

using namespace std::chrono_literals;
using Milliseconds = std::chrono::milliseconds;

// Polls predicate every few milliseconds until it holds or the timeout runs out.
bool waitUntil(const std::function<bool()>& predicate, Milliseconds timeout);

// A child process with an environment of its own: this process's, less the display variables
// (X11's and Wayland's, with the runtime directory where a compositor's socket is found), plus
// the given NAME=value entries. Killed and reaped if still running when destroyed.
class ChildProcess {
  public:
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 bool captureStderr = false);
    // Takes charge of a process started elsewhere.
    explicit ChildProcess(pid_t started) : pid_(started) {}
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // The wait status once the process has ended, waiting at most timeout; nullopt if it runs on.
    std::optional<int> waitForExit(Milliseconds timeout);
    bool running() { return !waitForExit(0ms); }
    void signal(int number);
    // What the process wrote to stderr, when captured.
    std::string capturedStderr() const;

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string stderrPath_;
};

// Starts argv[0], found on PATH, with the environment a ChildProcess gets and each (target,
// source) descriptor pair duplicated into place. The child is killed when this process dies,
// however it dies, so that no server or program outlives a test.
pid_t spawn(std::vector<std::string> argv, const std::vector<std::string>& environment,
            const std::vector<std::pair<int, int>>& redirects);

}  // namespace talvero::e2e
