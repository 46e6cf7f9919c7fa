#pragma once
// The trace of every byte that crosses the line, as readable lines: seconds since the start,
// direction ("rx" from the program, "tx" to it), up to 16 bytes in hex and as printable text.

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

class TTrace {
public:
    // Throws std::runtime_error when the file cannot be created.
    explicit TTrace(const std::string& path);
    ~TTrace();
    TTrace(const TTrace&) = delete;
    TTrace& operator=(const TTrace&) = delete;

    void Log(const char* direction, const char* data, size_t count);

private:
    FILE* File;
    std::chrono::steady_clock::time_point Start;
};
