#pragma once
// What every export writes through: the safe writer (AtomicFile.h) with the CSV export's messages,
// fed in large blocks.

#include "platform/AtomicFile.h"

#include <cstddef>
#include <string>
#include <vector>

class TOutputFile {
public:
    // Throws Exception "Soubor nelze vytvořit" when the target cannot be written, before anything
    // is written.
    explicit TOutputFile(const std::string& fileName);

    // Room for `size` bytes (at most ReserveMax) at the end of the block; Advance says how many
    // were used.
    static constexpr size_t ReserveMax = 4096;
    char* Reserve() {
        if (Used >= BlockSize)
            Flush();
        return Block.data() + Used;
    }
    void Advance(size_t size) { Used += size; }
    void Put(const void* data, size_t size);
    void Put(const std::string& text) { Put(text.data(), text.size()); }
    // Puts the file in place; throws Exception "Soubor nelze zapsat" and the system's reason on
    // the next line when writing failed. Dropped uncommitted, the target stays as it was.
    void Commit();

private:
    static constexpr size_t BlockSize = 1 << 20;
    void Flush();
    TAtomicFile File;
    std::vector<char> Block;
    size_t Used = 0;
    bool Failed = false;
};
