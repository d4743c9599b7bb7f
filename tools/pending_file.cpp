#include "tools/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace talvero::tools {
namespace {

int processId() {
#ifdef _WIN32
    return _getpid();
#else
    return int(::getpid());
#endif
}

// Replaces an existing target too (rename does not on Windows).
bool replace(const std::string& from, const std::string& to) {
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

std::string reason() {
    return std::strerror(errno);
}

}  // namespace

PendingFile::~PendingFile() {
    if (!temporary_.empty()) std::remove(temporary_.c_str());
}

bool PendingFile::create(const std::string& target, std::string& error) {
    struct stat status;
    if (::stat(target.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        error = "cannot write " + target + ": it is a directory";
        return false;
    }
    // Exclusive creation, so that a name some other process holds is never reused.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name =
            target + "." + std::to_string(processId()) + "-" + std::to_string(attempt) + ".tmp";
        const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666);
        if (descriptor >= 0) {
            ::close(descriptor);
            target_ = target;
            temporary_ = std::move(name);
            return true;
        }
        if (errno != EEXIST) break;
    }
    error = "cannot create " + target + ": " + reason();
    return false;
}

bool PendingFile::commit(std::string& error) {
    if (!replace(temporary_, target_)) {
        error = "cannot replace " + target_ + ": " + reason();
        return false;
    }
    temporary_.clear();
    return true;
}

void reportOversizeWritesAsErrors() {
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

}  // namespace talvero::tools
