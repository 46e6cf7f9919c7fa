/*
 * Buffers output in two blocks: the caller fills one while a thread writes the other. Flush hands
 * a block over through Pending, and the thread clears Pending once it is done with it. A write
 * error is kept in WriteError and reported by Commit, which must come last for the target to be
 * replaced.
 */
#include "files/OutputFile.h"

#include "platform/Cp1250.h"
#include "platform/Exception.h"
#include "platform/SystemError.h"
#include "protocol/CsvWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

std::string TOutputFile::Message(const char* heading, const std::string& path, int error) {
    return std::string(heading) + "\n" + Utf8ToCp1250(path) + "\n" + SystemErrorText(error);
}

// The try covers the initializers too, so a failure to open File is caught. The handler uses the
// parameter, since the members are already destroyed there.
TOutputFile::TOutputFile(const std::string& fileName) try
    : Name(fileName), File(fileName, CsvCreateError) {
    // The extra room lets Reserve promise ReserveMax bytes even when the block is one byte short
    // of BlockSize.
    Blocks[0].resize(BlockSize + ReserveMax);
    Blocks[1].resize(BlockSize + ReserveMax);
    Writer = std::thread([this] { WriteLoop(); });
} catch (const EFileError& error) {
    throw Exception(Message(CsvCreateError, fileName, error.SystemError));
}

TOutputFile::~TOutputFile() {
    {
        std::lock_guard<std::mutex> lock(Lock);
        Stop = true;
    }
    Changed.notify_all();
    // The thread uses File and the blocks, so it must end before they are destroyed.
    if (Writer.joinable())
        Writer.join();
}

void TOutputFile::WriteLoop() {
    std::unique_lock<std::mutex> lock(Lock);
    for (;;) {
        Changed.wait(lock, [this] { return Pending != nullptr || Stop; });
        // Pending is tested, not Stop, so a block handed over before the stop is still taken up.
        if (!Pending)
            return;
        std::vector<char>* block = Pending;
        const size_t size = PendingSize;
        // After an error later blocks are skipped but still released, or Flush would wait forever.
        const bool failed = WriteError != 0;
        lock.unlock();
        int error = 0;
        if (!failed && std::fwrite(block->data(), 1, size, File.Stream()) != size)
            error = errno != 0 ? errno : EIO;
        lock.lock();
        if (error != 0 && WriteError == 0)
            WriteError = error;
        Pending = nullptr;
        Changed.notify_all();
    }
}

void TOutputFile::WaitWritten(std::unique_lock<std::mutex>& lock) {
    Changed.wait(lock, [this] { return Pending == nullptr; });
}

void TOutputFile::Flush() {
    if (Used == 0)
        return;
    std::unique_lock<std::mutex> lock(Lock);
    // Once nothing is pending, the other block is free to become Filling.
    WaitWritten(lock);
    Pending = Filling;
    PendingSize = Used;
    Filling = Filling == &Blocks[0] ? &Blocks[1] : &Blocks[0];
    Used = 0;
    lock.unlock();
    Changed.notify_all();
}

void TOutputFile::Put(const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        if (Used >= BlockSize)
            Flush();
        const size_t piece = std::min(size, BlockSize + ReserveMax - Used);
        std::memcpy(Filling->data() + Used, bytes, piece);
        Used += piece;
        bytes += piece;
        size -= piece;
    }
}

void TOutputFile::Commit() {
    Flush();
    int error = 0;
    {
        std::unique_lock<std::mutex> lock(Lock);
        // Without this wait, an error in the last block could be missed.
        WaitWritten(lock);
        error = WriteError;
    }
    if (error != 0)
        throw Exception(Message(CsvWriteError, Name, error));
    try {
        File.Commit(CsvWriteError);
    } catch (const EFileError& failure) {
        throw Exception(Message(CsvWriteError, Name, failure.SystemError));
    }
}
