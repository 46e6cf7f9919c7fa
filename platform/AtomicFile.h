#pragma once
// Writes a file so that it is never left half-written: the data goes to a temporary file beside
// the target, which replaces the target only once it is complete and flushed.

#include <cstdio>
#include <string>

class TAtomicFile {
public:
    // Creates the temporary file; throws Exception(openError) when that is not possible.
    TAtomicFile(std::string target, const std::string& openError);
    // Removes the temporary file unless Commit succeeded.
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    FILE* Stream() const { return File; }
    // Flushes, syncs, closes and renames over the target; throws Exception(writeError) on any
    // failure, leaving the target as it was.
    void Commit(const std::string& writeError);

private:
    std::string Target, TempName;
    FILE* File = nullptr;
};
