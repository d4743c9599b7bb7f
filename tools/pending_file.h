// The file a tool writes its output to, written so that pointing a tool at a name never damages
// what the name stands for, nor anything beside it:
//
// - A regular file, or a name not yet taken, gets its new contents in a temporary file beside
//   it, which is moved over it only when complete: the file is always either the old one or the
//   whole new one, never a truncated mix. A replaced file keeps its permissions (and its owner
//   and group where the process may set them); a new file gets the permissions the umask leaves.
// - A regular file with more than one name (hard links) is written in place, as cp writes it, so
//   that every name still shows the same file: the new contents are written whole to the
//   temporary file first and copied over the old ones only at the end.
// - A symbolic link is followed: the file it points to is the one written, as above. A link to
//   nothing is refused, as cp refuses it.
// - Anything else that can be opened for writing (a device such as /dev/null, a FIFO, a
//   terminal) is written to directly, as any program writes to it; nothing is created beside it.
//   On Windows that is NUL; the other reserved device names (CON, PRN, AUX, COM1, LPT1, ...,
//   with or without an extension) are refused with the reason.
//
// While the temporary file exists, SIGINT, SIGTERM and SIGHUP (Ctrl+C, Ctrl+Break and closing
// the console on Windows) remove it before the process ends as the signal would have ended it.
// A signal the process ignores (nohup) stays ignored.
#pragma once

#include <cstdio>
#include <string>

namespace talvero::tools {

class PendingFile {
  public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~PendingFile();

    // Opens what the new contents are written to now, so that a target that cannot be written
    // is found before any work is done. false with the reason on failure.
    bool create(const std::string& target, std::string& error);

    // Where to write the new contents, from their start; stays open until commit.
    std::FILE* stream() const { return stream_; }

    // The name given, as messages show it (see shownArgument).
    const std::string& shownName() const { return shown_; }

    // The temporary file's name; empty when the target is written directly.
    const std::string& temporaryPath() const { return temporary_; }

    // Flushes and closes the stream and puts the new contents in place. false with the reason
    // ("cannot write TARGET: No space left on device") on failure.
    bool commit(std::string& error);

  private:
    bool createTemporaryBeside(const std::string& destination, int mode, std::string& error);
    bool copyInPlace(std::string& error);
    void discard();

    std::string target_;       // as given
    std::string shown_;        // as messages show it
    std::string destination_;  // the file replaced, symbolic links followed
    std::string temporary_;
    std::FILE* stream_ = nullptr;
    bool inPlace_ = false;  // copy into destination_ rather than move over it
};

// Stops a file-size limit (ulimit -f) from killing the process: writes past it then fail with
// an error, which the tools report, and the temporary file is removed.
void reportOversizeWritesAsErrors();

}  // namespace talvero::tools
