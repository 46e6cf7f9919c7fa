#include "files/HashPipe.h"

#include <algorithm>

namespace {
// Below this a thread costs more than the overlap saves.
constexpr uint64_t ThreadFrom = 8ull << 20;
} // namespace

THashPipe::THashPipe(TSha256& hash, uint64_t total) : Hash(hash), Threaded(total >= ThreadFrom) {
    // A small input needs no more than its own size.
    for (int i = 0; i < (Threaded ? Ring : 1); ++i)
        Pieces[i].resize(static_cast<size_t>(std::min<uint64_t>(PieceSize, total + 1)));
    if (Threaded)
        Hasher = std::thread([this] { HashLoop(); });
}

THashPipe::~THashPipe() {
    if (!Threaded)
        return;
    {
        std::lock_guard<std::mutex> lock(Lock);
        Stop = true;
    }
    Changed.notify_all();
    Hasher.join();
}

uint8_t* THashPipe::Next() {
    if (!Threaded)
        return Pieces[0].data();
    std::unique_lock<std::mutex> lock(Lock);
    // The piece about to be reused must be hashed: at most Ring - 1 may wait.
    Changed.wait(lock, [this] { return Submitted - Hashed < Ring - 1; });
    Current = Submitted % Ring;
    return Pieces[Current].data();
}

void THashPipe::Submit(size_t size) {
    if (!Threaded) {
        Hash.Update(Pieces[0].data(), size);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(Lock);
        Sizes[Current] = size;
        ++Submitted;
    }
    Changed.notify_all();
}

void THashPipe::Drain() {
    if (!Threaded)
        return;
    std::unique_lock<std::mutex> lock(Lock);
    Changed.wait(lock, [this] { return Hashed == Submitted; });
}

void THashPipe::HashLoop() {
    std::unique_lock<std::mutex> lock(Lock);
    for (;;) {
        Changed.wait(lock, [this] { return Hashed < Submitted || Stop; });
        if (Hashed == Submitted)
            return;
        const int piece = Hashed % Ring;
        const size_t size = Sizes[piece];
        lock.unlock();
        Hash.Update(Pieces[piece].data(), size);
        lock.lock();
        ++Hashed;
        Changed.notify_all();
    }
}
