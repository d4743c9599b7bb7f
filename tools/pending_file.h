// A new version of a file, written beside it under a temporary name and moved over it only when
// complete: the file is always either the old one or the whole new one, never a truncated mix.
#pragma once

#include <string>

namespace talvero::tools {

class PendingFile {
  public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~PendingFile();

    // Creates the empty temporary file in the target's directory now, so that a target that
    // cannot be written is found before any work is done. false with the reason on failure.
    bool create(const std::string& target, std::string& error);

    // Where to write the new contents, by name, after create.
    const std::string& path() const { return temporary_; }

    // Moves the written temporary file over the target. false with the reason on failure.
    bool commit(std::string& error);

  private:
    std::string target_;
    std::string temporary_;
};

// Stops a file-size limit (ulimit -f) from killing the process: writes past it then fail with
// an error, which the tools report, and the temporary file is removed.
void reportOversizeWritesAsErrors();

}  // namespace talvero::tools
