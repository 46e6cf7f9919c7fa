#pragma once
// Writes a file as opening the target for writing would, without ever leaving it half-written
// where that can be helped: the data goes to a temporary file beside the target, which replaces
// the target only once it is complete and flushed. Symbolic links are followed to the real file,
// and the replacement keeps the old file's mode, owner, group and access list.
//
// Where a replacement could not be told from the old file by nothing but its contents (a hard
// link, an owner this user may not give away, a device or FIFO) or no temporary file can be made
// beside a target that is itself writable (a folder without write access), the target is written
// in place instead. A regular file is then not touched until Commit: the data is gathered in a
// temporary file elsewhere, the room for it is reserved in the target, and only then is the
// target overwritten, so that a full disk leaves it whole. Only a failure of the disk itself
// while overwriting can still leave it half-written.
//
// A temporary file that has a name (where the file system cannot make an unnamed one, as FAT
// cannot) is removed when SIGINT, SIGTERM or SIGHUP ends the program, unless the program
// handles those signals itself.

#include "platform/Exception.h"

#include <cstdio>
#include <string>
#include <vector>

// What TAtomicFile throws: exactly the caller's message, and the system's error number for a
// caller that wants to say why.
class EFileError : public Exception {
public:
    EFileError(std::string message, int systemError)
        : Exception(std::move(message)), SystemError(systemError) {}
    int SystemError;
};

class TAtomicFile {
public:
    // Checks that the target can be opened for writing and prepares the temporary file; throws
    // EFileError(openError) before anything is written when either is not possible.
    TAtomicFile(std::string target, const std::string& openError);
    // Removes the temporary file unless Commit succeeded.
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    FILE* Stream() const { return File; }
    // Flushes, syncs, closes and puts the data in place; a new file gets 0666 less the umask.
    // Throws EFileError(writeError) on any failure, including an earlier failed write to
    // Stream(); the target is then left as it was, unless it is written in place.
    void Commit(const std::string& writeError);

    // True when the data goes straight into the target (see above).
    bool InPlace() const { return InPlace_; }
    // The file actually written: the target with its symbolic links resolved.
    const std::string& RealTarget() const { return Target; }

private:
    // Closes what is open and removes the temporary: the end of every way that does not commit.
    void Discard();
    // Discards, and throws EFileError with the system's reason `error`.
    [[noreturn]] void Fail(const std::string& writeError, int error);

    std::string Target, TempName;
    FILE* File = nullptr;
    int TargetFd = -1; // the target, held open while the data is gathered elsewhere
    int TempSlot = -1; // where a named temporary is known to the signal handler
    bool InPlace_ = false;
    bool Unnamed = false; // the temporary has no name until Commit links it
    bool Committed = false;
};

// A temporary file's name for `target`'s folder: no longer than the target's own name (or 8
// bytes for a shorter one), so that it fits wherever the target's name does, and ending in six
// characters for the caller to make unique. Exposed for the tests.
std::string TemporaryName(const std::string& target);

// For the tests: true makes TAtomicFile use named temporaries, as on a file system without
// unnamed ones.
void ForceNamedTemporaries(bool force);

// A private folder of this user's alone in the system's temporary folder, for a library that
// writes only to files it names itself (the workbook's scratch). Its files and the folder itself
// are removed when the object goes, and by RemoveTemporariesNow when a signal ends the program
// first.
class TScratchFolder {
public:
    // Throws EFileError(error) when none can be made.
    explicit TScratchFolder(const std::string& error);
    ~TScratchFolder();
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::string& Path() const { return Path_; }
    // The path of `name` inside, registered so that a signal removes it too.
    std::string File(const std::string& name);

private:
    std::string Path_;
    std::vector<std::string> Files;
    std::vector<int> Slots;
};

// Removes every named temporary and scratch folder that is still registered; async-signal-safe,
// for a program's own handler of SIGINT, SIGTERM or SIGHUP that ends the program at once.
void RemoveTemporariesNow() noexcept;
