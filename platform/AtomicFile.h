#pragma once
// Writes a file so that it is never left half-written: the data goes to a temporary file beside
// the target, which replaces the target only once it is complete and flushed.

#include "platform/Exception.h"

#include <cstdio>
#include <string>

// What TAtomicFile throws: exactly the caller's message, and the system's error number for a
// caller that wants to say why.
class EFileError : public Exception {
public:
    EFileError(std::string message, int systemError)
        : Exception(std::move(message)), SystemError(systemError) {}
    int SystemError;
};

class TAtomicFile {
public:
    // Creates the temporary file "<target>.XXXXXX" in the target's folder; throws
    // EFileError(openError) when that is not possible.
    TAtomicFile(std::string target, const std::string &openError);
    // Removes the temporary file unless Commit succeeded.
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile &) = delete;
    TAtomicFile &operator=(const TAtomicFile &) = delete;

    FILE *Stream() const { return File; }
    // Flushes, syncs, closes and renames over the target, which keeps its permissions (a new
    // file gets 0666 less the umask); throws EFileError(writeError) on any failure, including an
    // earlier failed write to Stream(), leaving the target as it was and removing the temporary.
    void Commit(const std::string &writeError);

private:
    std::string Target, TempName;
    FILE *File = nullptr;
};
