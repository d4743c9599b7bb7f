/*
 * Starts programs in child processes with a filtered environment and redirected descriptors, and
 * follows them to their end. spawn prepares the argument and environment arrays, forks and
 * executes. A ChildProcess keeps the pid, the wait status once the process is reaped, and the path
 * of a temporary file that takes its stderr. waitForExit polls through waitUntil and stores the
 * status, which signal and the destructor consult, since a reaped pid may already belong to
 * another process.
 */
#include "tests/e2e/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace talvero::e2e {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> childEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view e = *entry;
        if (e.starts_with("DISPLAY=") || e.starts_with("WAYLAND_DISPLAY=") ||
            e.starts_with("XDG_RUNTIME_DIR=") || e.starts_with("SDL_VIDEODRIVER=")) {
            continue;
        }
        result.emplace_back(e);
    }
    result.insert(result.end(), extra.begin(), extra.end());
    return result;
}

// The pointers lead into the strings themselves, so the vector must neither change nor go away
// while the result is in use.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

pid_t spawn(std::vector<std::string> argv, const std::vector<std::string>& environment,
            const std::vector<std::pair<int, int>>& redirects) {
    // Built before the fork, so that the child allocates nothing between fork and exec, where a
    // heap lock held by another thread would never be released.
    std::vector<std::string> entries = childEnvironment(environment);
    std::vector<char*> args = pointers(argv);
    std::vector<char*> env = pointers(entries);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("cannot start " + argv[0]);
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Had the parent died before prctl took effect, no signal would ever come; a changed
        // parent pid reveals that.
        if (getppid() != parent) _exit(127);
        // dup2 leaves the copy without close-on-exec, so the target survives exec while a source
        // opened with O_CLOEXEC does not.
        for (const auto& [target, source] : redirects)
            dup2(source, target);
        execvpe(args[0], args.data(), env.data());
        _exit(127);
    }
    return pid;
}

bool waitUntil(const std::function<bool()>& predicate, Milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!predicate()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment, bool captureStderr) {
    std::vector<std::pair<int, int>> redirects;
    if (captureStderr) {
        char path[] = "/tmp/talvero-e2e-stderr-XXXXXX";
        const int fd = mkostemp(path, O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("cannot create a file for stderr");
        stderrPath_ = path;
        redirects.emplace_back(2, fd);
    }
    try {
        pid_ = spawn(argv, environment, redirects);
    } catch (...) {
        for (const auto& redirect : redirects)
            close(redirect.second);
        throw;
    }
    for (const auto& redirect : redirects)
        close(redirect.second);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        int status = 0;
        // Reaps the killed process, which would otherwise stay a zombie while the tests run on.
        waitpid(pid_, &status, 0);
    }
    if (!stderrPath_.empty()) unlink(stderrPath_.c_str());
}

std::optional<int> ChildProcess::waitForExit(Milliseconds timeout) {
    if (status_) return status_;
    waitUntil(
        [this] {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
            return status_.has_value();
        },
        timeout);
    return status_;
}

void ChildProcess::signal(int number) {
    if (!status_) kill(pid_, number);
}

std::string ChildProcess::capturedStderr() const {
    std::ifstream file(stderrPath_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace talvero::e2e
