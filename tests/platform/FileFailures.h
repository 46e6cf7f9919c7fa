#pragma once
// Ways to make file writes fail on purpose: a disk that fills up (a file size limit, so writes
// beyond it fail with EFBIG as on a full disk) and a folder nobody may write into.

#include <string>

class TFileSizeLimit {
public:
    // Writes past `bytes` in any file fail while this object lives.
    explicit TFileSizeLimit(unsigned long bytes);
    ~TFileSizeLimit();
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
    bool Active() const { return Active_; }

private:
    bool Active_ = false;
    unsigned long OldSoft = 0;
    void (*OldHandler)(int) = nullptr;
};

class TReadOnlyFolder {
public:
    // No file can be created in, removed from or renamed into `folder` while this object lives:
    // by its permissions, or for root (whom permissions do not stop) by the immutable flag.
    explicit TReadOnlyFolder(std::string folder);
    ~TReadOnlyFolder();
    TReadOnlyFolder(const TReadOnlyFolder&) = delete;
    TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;
    // False when neither way is available here.
    bool Active() const { return Mode != TMode::None; }

private:
    enum class TMode { None, Permissions, Immutable };
    std::string Folder;
    TMode Mode = TMode::None;
};
