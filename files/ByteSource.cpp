/*
 * Hands out the bytes of a file or a memory block in order. Peek fetches the head once through
 * ReadRaw and keeps it; Read gives out that head first and then turns to ReadRaw, so peeked bytes
 * are not lost.
 */
#include "files/ByteSource.h"

#include <algorithm>
#include <cstring>

const char* const FileOpenError = "Soubor nelze otev\xF8\xEDt";
const char* const FileReadError = "Soubor nelze p\xF8\xE8\xEDst";

size_t TByteSource::Peek(void* buffer, size_t count) {
    count = std::min(count, HeadMax);
    if (!Peeked) {
        HeadSize = ReadRaw(Head, HeadMax);
        Peeked = true;
    }
    const size_t n = std::min(count, HeadSize);
    std::memcpy(buffer, Head, n);
    return n;
}

size_t TByteSource::Read(void* buffer, size_t count) {
    size_t used = 0;
    if (HeadUsed < HeadSize) {
        used = std::min(count, HeadSize - HeadUsed);
        std::memcpy(buffer, Head + HeadUsed, used);
        HeadUsed += used;
        // After a full Peek, Read of 100 bytes copies 64 here and asks ReadRaw for 36.
        if (used == count || HeadUsed < HeadSize)
            return used;
    }
    Peeked = true; // no Peek after the first Read
    return used + ReadRaw(static_cast<uint8_t*>(buffer) + used, count - used);
}

TFileSource::TFileSource(const std::string& path) : TByteSource(path), File(path, FileOpenError) {}

size_t TFileSource::ReadRaw(void* buffer, size_t count) {
    return File.Read(buffer, count, FileReadError);
}

size_t TMemorySource::ReadRaw(void* buffer, size_t count) {
    // At never passes Size_, so the subtraction cannot wrap.
    const size_t n = std::min(count, Size_ - At);
    std::memcpy(buffer, Data + At, n);
    At += n;
    return n;
}
