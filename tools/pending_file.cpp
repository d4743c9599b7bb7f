#include "tools/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

#include "common/command_line.h"
#include "tools/removal_on_signal.h"
#include "tools/windows_device_name.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#include <climits>
#include <cstdlib>
#endif

#ifndef O_BINARY
#define O_BINARY 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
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

// mode "wb" for a descriptor open for writing only, "w+b" for one open for reading too.
std::FILE* streamOn(int descriptor, const char* mode) {
#ifdef _WIN32
    return _fdopen(descriptor, mode);
#else
    return ::fdopen(descriptor, mode);
#endif
}

#ifdef _WIN32
// Open again so that the file can be deleted while it is open: a console event removes it while
// the tool still writes (see removal_on_signal.h).
int reopenDeletable(const std::string& name, int descriptor) {
    const HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return descriptor;
    const int deletable = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (deletable < 0) {
        CloseHandle(handle);
        return descriptor;
    }
    ::close(descriptor);
    return deletable;
}
#endif

// The regular file a chain of symbolic links ends at, or nullopt with errno set.
std::optional<std::string> followLinks(const std::string& path) {
#ifdef _WIN32
    return path;
#else
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    if (!S_ISLNK(status.st_mode)) return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string result = resolved;
    std::free(resolved);
    return result;
#endif
}

}  // namespace

PendingFile::~PendingFile() {
    discard();
}

void PendingFile::discard() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) {
        std::remove(temporary_.c_str());
        forgetRemovalOnSignal();
        temporary_.clear();
    }
}

bool PendingFile::create(const std::string& target, std::string& error) {
    discard();
    target_ = target;
    shown_ = shownArgument(target);
    inPlace_ = false;
#ifdef _WIN32
    if (const std::optional<std::string> device = windowsDeviceName(target)) {
        if (*device != "NUL") {
            error = "cannot write " + shown_ + ": " + *device +
                    " is a device on Windows, not a file name; choose another name";
            return false;
        }
        // The null device: written to, and what is written is gone.
        const int descriptor = ::_open(target.c_str(), O_WRONLY | O_BINARY);
        if (descriptor < 0 || (stream_ = streamOn(descriptor, "wb")) == nullptr) {
            error = "cannot write " + shown_ + ": " + reason();
            if (descriptor >= 0) ::_close(descriptor);
            return false;
        }
        return true;
    }
#endif
    struct stat status;
    if (::stat(target.c_str(), &status) != 0) {
        const int cause = errno;
#ifndef _WIN32
        struct stat link;
        if (cause == ENOENT && ::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            error =
                "cannot write " + shown_ +
                ": it is a symbolic link to a file that does not exist (not writing through it)";
            return false;
        }
#endif
        if (cause != ENOENT) {
            error = "cannot write " + shown_ + ": " + std::strerror(cause);
            return false;
        }
        // A new file, with the permissions the umask leaves.
        return createTemporaryBeside(target, 0666, error);
    }
    if (S_ISDIR(status.st_mode)) {
        error = "cannot write " + shown_ + ": it is a directory";
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        // A device, a FIFO, a terminal: there is nothing to replace, only something to write
        // to. A FIFO's open waits here for its reader.
        const int descriptor = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_BINARY);
        if (descriptor < 0 || (stream_ = streamOn(descriptor, "wb")) == nullptr) {
            error = "cannot write " + shown_ + ": " + reason();
            if (descriptor >= 0) ::close(descriptor);
            return false;
        }
        return true;
    }
    const std::optional<std::string> destination = followLinks(target);
    if (!destination) {
        error = "cannot write " + shown_ + ": " + reason();
        return false;
    }
    // A file with several names is copied into, not replaced: replacing it would leave the
    // other names on the old contents, as a file of its own.
    inPlace_ = status.st_nlink > 1;
    // Private while written; the old file's own permissions are put on it below.
    if (!createTemporaryBeside(*destination, 0600, error)) return false;
#ifndef _WIN32
    if (!inPlace_) {
        const int descriptor = ::fileno(stream_);
        // Set-user-ID and the like are not carried over: they were given to other contents. The
        // owner and group only where the process may set them.
        if (::fchmod(descriptor, status.st_mode & 0777) != 0) {
            error = "cannot write " + shown_ + ": " + reason();
            discard();
            return false;
        }
        if (status.st_uid != ::geteuid() || status.st_gid != ::getegid()) {
            [[maybe_unused]] const int ignored = ::fchown(descriptor, status.st_uid, status.st_gid);
        }
    }
#endif
    return true;
}

bool PendingFile::createTemporaryBeside(const std::string& destination, int mode,
                                        std::string& error) {
    destination_ = destination;
    // Exclusive creation, so that a name some other process holds is never reused.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = destination + "." + std::to_string(processId()) + "-" +
                           std::to_string(attempt) + ".tmp";
        int descriptor = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_BINARY, mode);
        if (descriptor >= 0) {
#ifdef _WIN32
            descriptor = reopenDeletable(name, descriptor);
#endif
            stream_ = streamOn(descriptor, "w+b");
            temporary_ = std::move(name);
            removeOnSignal(temporary_.c_str());
            if (stream_ == nullptr) {
                ::close(descriptor);
                error = "cannot write " + shown_ + ": " + reason();
                discard();
                return false;
            }
            return true;
        }
        if (errno != EEXIST) break;
    }
    error = "cannot create " + shown_ + ": " + reason();
    return false;
}

bool PendingFile::copyInPlace(std::string& error) {
#ifdef _WIN32
    (void)error;
    return true;
#else
    if (std::fseek(stream_, 0, SEEK_SET) != 0) {
        error = "cannot write " + shown_ + ": " + reason();
        return false;
    }
    const int out = ::open(destination_.c_str(), O_WRONLY | O_TRUNC);
    if (out < 0) {
        error = "cannot write " + shown_ + ": " + reason();
        return false;
    }
    // Once the old contents start to go, the copy is finished whatever comes.
    const SignalsHeldBack held;
    char buffer[1 << 16];
    bool good = true;
    while (good) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, stream_);
        for (std::size_t done = 0; good && done < got;) {
            const ssize_t put = ::write(out, buffer + done, got - done);
            if (put < 0 && errno == EINTR) continue;
            good = put > 0;
            if (good) done += std::size_t(put);
        }
        if (got < sizeof buffer) break;
    }
    if (good && std::ferror(stream_)) good = false;
    if (!good) error = "cannot write " + shown_ + ": " + reason();
    if (::close(out) != 0 && good) {
        error = "cannot write " + shown_ + ": " + reason();
        good = false;
    }
    return good;
#endif
}

bool PendingFile::commit(std::string& error) {
    // Buffered bytes reach the file only now; a full disk shows here.
    if (std::fflush(stream_) != 0 || std::ferror(stream_)) {
        error = "cannot write " + shown_ + ": " + reason();
        return false;
    }
    if (inPlace_ && !copyInPlace(error)) return false;
    std::FILE* stream = stream_;
    stream_ = nullptr;
    if (std::fclose(stream) != 0) {
        error = "cannot write " + shown_ + ": " + reason();
        return false;
    }
    if (temporary_.empty()) return true;  // written directly
    if (inPlace_) {
        discard();
        return true;
    }
    if (!replace(temporary_, destination_)) {
        error = "cannot replace " + shown_ + ": " + reason();
        return false;
    }
    forgetRemovalOnSignal();
    temporary_.clear();
    return true;
}

void reportOversizeWritesAsErrors() {
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

}  // namespace talvero::tools
