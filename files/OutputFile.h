#pragma once
// What every export writes through: the safe writer (AtomicFile.h) with the CSV export's messages,
// fed in large blocks. A full block is written on a thread of its own while the next is filled, so
// that formatting and writing overlap.

#include "platform/AtomicFile.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TOutputFile {
public:
    // Throws Exception "Soubor nelze vytvořit" with the path and the system's reason below when
    // the target cannot be written, before anything is written.
    explicit TOutputFile(const std::string& fileName);
    // Dropped uncommitted, the target stays as it was and no temporary remains.
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // Room for up to ReserveMax bytes at the end of the block; Advance says how many were used.
    static constexpr size_t ReserveMax = 4096;
    char* Reserve() {
        if (Used >= BlockSize)
            Flush();
        return Filling->data() + Used;
    }
    void Advance(size_t size) { Used += size; }
    void Put(const void* data, size_t size);
    void Put(const std::string& text) { Put(text.data(), text.size()); }
    // Puts the file in place; throws Exception "Soubor nelze zapsat" with the path and the
    // system's reason below when writing failed.
    void Commit();

    // The messages: the heading, the path and the reason, one a line (Windows-1250).
    static std::string Message(const char* heading, const std::string& path, int error);

private:
    static constexpr size_t BlockSize = 1 << 20;
    // Hands the filled block to the writing thread, waiting for it to finish the one before.
    void Flush();
    void WaitWritten(std::unique_lock<std::mutex>& lock);
    void WriteLoop();

    std::string Name;
    TAtomicFile File;
    std::vector<char> Blocks[2];
    std::vector<char>* Filling = &Blocks[0];
    size_t Used = 0;
    // Shared with the writing thread.
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<char>* Pending = nullptr;
    size_t PendingSize = 0;
    bool Stop = false;
    int WriteError = 0;
    std::thread Writer;
};
