#pragma once
// Reading and hashing at once: the pieces read go to a thread that hashes them in order while the
// reader goes on with the next, so that opening a large checked file costs little more than its
// hash. Small inputs are hashed in line, where a thread would cost more than it saves.

#include "files/Sha256.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class THashPipe {
public:
    static constexpr size_t PieceSize = 256 << 10;
    // `total`: the bytes that will pass, to decide whether a thread pays.
    explicit THashPipe(TSha256& hash, uint64_t total);
    ~THashPipe();
    THashPipe(const THashPipe&) = delete;
    THashPipe& operator=(const THashPipe&) = delete;

    // A piece of PieceSize bytes (or the whole input, when smaller) to read into; it stays
    // unchanged until the next Next() call after the one following Submit.
    uint8_t* Next();
    // Hands the `size` bytes of the piece from Next to the hash.
    void Submit(size_t size);
    // Waits until everything submitted is hashed.
    void Drain();

private:
    static constexpr int Ring = 3;
    void HashLoop();

    TSha256& Hash;
    std::vector<uint8_t> Pieces[Ring];
    size_t Sizes[Ring] = {};
    int Current = 0;
    bool Threaded;
    std::mutex Lock;
    std::condition_variable Changed;
    int Submitted = 0, Hashed = 0; // counts of pieces
    bool Stop = false;
    std::thread Hasher;
};
