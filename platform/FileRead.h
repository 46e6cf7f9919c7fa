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
