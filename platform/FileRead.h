#pragma once
// Reads a small file whole, for settings: only a regular file, and only up to a size that such a
// file can sensibly have, so that a FIFO, a device or a huge file in its place can neither block
// nor exhaust memory.

#include <cstddef>
#include <string>

enum class TFileRead {
    Read,     // `text` holds the whole file
    Missing,  // no such file
    NotAFile, // something other than a regular file (a folder, FIFO, device)
    TooLarge, // larger than the limit
    Failed,   // opening or reading failed; `error` says why
};

// Memory taken stays proportional to the file: at most `maxBytes` are ever held.
TFileRead ReadRegularFile(const std::string& path, size_t maxBytes, std::string& text, int& error);

// "není obyčejný soubor": a FIFO, a device or a folder where a file was expected (Windows-1250).
extern const char* const NotRegularFile;

// A file opened for reading whole in pieces, such as a recording: only a regular file, so that a
// FIFO or a device in its place neither blocks nor streams for ever.
class TInputFile {
public:
    // Throws Exception(openError, the path and the reason, one a line) when the file cannot be
    // opened or is not a regular file (then the reason is NotRegularFile).
    TInputFile(const std::string& path, const std::string& openError);
    ~TInputFile();
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;

    // The size when opened.
    unsigned long long Size() const { return Size_; }
    // Reads up to `count` bytes; fewer only at the end of the file. Throws
    // Exception(readError, the path and the system's reason) when reading fails.
    size_t Read(void* buffer, size_t count, const std::string& readError);

private:
    [[noreturn]] void Fail(const std::string& heading, const std::string& reason) const;
    std::string Path;
    void* Handle = nullptr; // the backend's
    unsigned long long Size_ = 0;
};
