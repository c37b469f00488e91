#pragma once
// A new file that appears under its name only once it is complete: written under a temporary name in
// the same folder, renamed at the end, and removed when the work fails or is given up.

#include <cstdio>
#include <string>

class PendingFile {
  public:
    // Creates the empty temporary file beside target; Stream() is null and Error() says why when the
    // folder does not take it.
    explicit PendingFile(std::string target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    std::FILE* Stream() const { return stream_; }
    const std::string& Error() const { return error_; }
    const std::string& TemporaryPath() const { return temporary_; }

    enum class CommitResult { Done, TargetExists, Failed };
    // Writes the file out to the disk and gives it the target's name. Without replace an existing
    // target stays as it is (TargetExists), also when it appeared only while the file was written; the
    // finished file then waits under its temporary name for another Commit or the end.
    CommitResult Commit(bool replace);

  private:
    std::string target_;
    std::string temporary_;
    std::FILE* stream_ = nullptr;
    std::string error_;
    bool committed_ = false;
    bool failed_ = false;
};

// The system's reason for errno in the program's words.
std::string SystemReason(int error);
