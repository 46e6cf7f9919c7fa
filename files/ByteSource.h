#pragma once
// Where a reader takes its bytes from: an opened regular file, or memory (for the fuzz targets and
// for a caller that holds the bytes already). The first bytes can be looked at before reading, to
// tell the kinds of file apart.

#include "platform/FileRead.h"

#include <cstddef>
#include <cstdint>
#include <string>

class TByteSource {
public:
    virtual ~TByteSource() = default;
    // The size when opened, for the progress bar and for the checks against the machine.
    virtual unsigned long long Size() const = 0;
    // The path that messages name (UTF-8), or what the bytes are.
    const std::string& Name() const { return Name_; }

    // Up to `count` bytes (at most HeadMax) from the start, without consuming them; fewer only at
    // the end. Only before the first Read.
    static constexpr size_t HeadMax = 64;
    size_t Peek(void* buffer, size_t count);
    // Up to `count` bytes; fewer only at the end. Throws Exception when reading fails.
    size_t Read(void* buffer, size_t count);

protected:
    explicit TByteSource(std::string name) : Name_(std::move(name)) {}
    virtual size_t ReadRaw(void* buffer, size_t count) = 0;

private:
    std::string Name_;
    uint8_t Head[HeadMax];
    size_t HeadSize = 0, HeadUsed = 0;
    bool Peeked = false;
};

// A regular file, opened at once: throws Exception "Soubor nelze otevřít" with the path and the
// reason ("není obyčejný soubor" for a FIFO, a device or a folder).
class TFileSource : public TByteSource {
public:
    explicit TFileSource(const std::string& path);
    unsigned long long Size() const override { return File.Size(); }

protected:
    size_t ReadRaw(void* buffer, size_t count) override;

private:
    TInputFile File;
};

// Bytes in memory, not copied; they must outlive the source.
class TMemorySource : public TByteSource {
public:
    TMemorySource(const void* data, size_t size, std::string name = "(memory)")
        : TByteSource(std::move(name)), Data(static_cast<const uint8_t*>(data)), Size_(size) {}
    unsigned long long Size() const override { return Size_; }

protected:
    size_t ReadRaw(void* buffer, size_t count) override;

private:
    const uint8_t* Data;
    size_t Size_, At = 0;
};

// The readers' messages (Windows-1250).
extern const char* const FileOpenError;
extern const char* const FileReadError;
