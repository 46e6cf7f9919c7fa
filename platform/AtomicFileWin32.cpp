// TAtomicFile on Windows: a named temporary file beside the target, moved over it on Commit.
// Windows refuses to replace a read-only file or one that another program holds open without
// sharing it, but only at the final move; the target is therefore opened for writing first, so
// that such a file is refused before anything is written, as opening it would be.

#include "platform/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <vector>
#include <windows.h>

namespace {

int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    default:
        return EACCES;
    }
}

// True when the target exists and can be opened for writing as fopen would open it; throws
// for a target that exists but cannot.
bool CheckTarget(const std::string& target, const std::string& openError) {
    const HANDLE handle =
        CreateFileA(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return false;
        throw EFileError(openError, ErrnoOf(error));
    }
    CloseHandle(handle);
    return true;
}

FILE* CreateTemp(std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::vector<char> pattern(name.begin(), name.end());
        pattern.push_back('\0');
        if (_mktemp_s(pattern.data(), pattern.size()) != 0)
            return nullptr;
        int fd = -1;
        if (_sopen_s(&fd, pattern.data(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _SH_DENYWR,
                     _S_IREAD | _S_IWRITE) == 0) {
            name = pattern.data();
            FILE* file = _fdopen(fd, "wb");
            if (!file) {
                const int error = errno;
                _close(fd);
                _unlink(name.c_str());
                errno = error;
            }
            return file;
        }
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

// A file in the user's temporary folder that goes with its descriptor, for the data of an
// in-place write; null with errno when none can be made.
FILE* CreateStaging() {
    char folder[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length > MAX_PATH || GetTempFileNameA(folder, "vrk", 0, name) == 0) {
        errno = ErrnoOf(GetLastError());
        return nullptr;
    }
    int fd = -1;
    if (_sopen_s(&fd, name, _O_RDWR | _O_BINARY | _O_TRUNC | _O_TEMPORARY | _O_SHORT_LIVED,
                 _SH_DENYWR, _S_IREAD | _S_IWRITE) != 0) {
        const int error = errno;
        DeleteFileA(name);
        errno = error;
        return nullptr;
    }
    FILE* file = _fdopen(fd, "w+b");
    if (!file) {
        const int error = errno;
        _close(fd);
        errno = error;
    }
    return file;
}

// Makes sure that `size` bytes can be written over the start of `fd` before anything of it is
// overwritten: the file is grown to that length (which takes the disk's room for it) and cut
// back when the room is not there.
bool ReserveRoom(int fd, __int64 size) {
    const __int64 old = _lseeki64(fd, 0, SEEK_END);
    if (old < 0)
        return false;
    if (size <= old)
        return true;
    const errno_t error = _chsize_s(fd, size);
    if (error == 0)
        return true;
    _chsize_s(fd, old);
    errno = error;
    return false;
}

bool Overwrite(int from, int to, __int64 size) {
    if (_lseeki64(from, 0, SEEK_SET) != 0 || _lseeki64(to, 0, SEEK_SET) != 0)
        return false;
    std::vector<char> buffer(1 << 20);
    for (__int64 done = 0; done < size;) {
        const int got = _read(from, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            return false;
        }
        for (int put = 0; put < got;) {
            const int n = _write(to, buffer.data() + put, static_cast<unsigned>(got - put));
            if (n <= 0) {
                if (n == 0)
                    errno = ENOSPC;
                return false;
            }
            put += n;
        }
        done += got;
    }
    const errno_t error = _chsize_s(to, size);
    if (error != 0)
        errno = error;
    return error == 0;
}

} // namespace

TAtomicFile::TAtomicFile(std::string target, const std::string& openError)
    : Target(std::move(target)) {
    const bool exists = CheckTarget(Target, openError);
    std::string name = TemporaryName(Target);
    File = CreateTemp(name);
    if (File) {
        TempName = std::move(name);
        return;
    }
    const int error = errno;
    if (!exists || error != EACCES)
        throw EFileError(openError, error);
    // No file can be made in the folder, but the target can be written: in place. The target is
    // left untouched until Commit, which knows how much there is and reserves the room first.
    int fd = -1;
    if (_sopen_s(&fd, Target.c_str(), _O_RDWR | _O_BINARY, _SH_DENYNO, 0) != 0)
        throw EFileError(openError, errno);
    File = CreateStaging();
    if (!File) {
        const int stagingError = errno;
        _close(fd);
        throw EFileError(openError, stagingError);
    }
    TargetFd = fd;
    InPlace_ = true;
}

TAtomicFile::~TAtomicFile() {
    Discard();
}

void TAtomicFile::Discard() {
    if (File)
        std::fclose(File);
    File = nullptr;
    if (TargetFd >= 0)
        _close(TargetFd);
    TargetFd = -1;
    if (!TempName.empty())
        std::remove(TempName.c_str());
    TempName.clear();
}

void TAtomicFile::Commit(const std::string& writeError) {
    if (!File || Committed)
        throw EFileError(writeError, EBADF);

    const auto fail = [&](int error) { Fail(writeError, error); };

    if (std::ferror(File))
        fail(errno != 0 ? errno : EIO);
    if (TargetFd >= 0) {
        // In place: nothing of the old file is overwritten before the room for the new is there.
        if (std::fflush(File) != 0)
            fail(errno);
        const __int64 size = _lseeki64(_fileno(File), 0, SEEK_END);
        if (size < 0 || !ReserveRoom(TargetFd, size) || !Overwrite(_fileno(File), TargetFd, size) ||
            _commit(TargetFd) != 0)
            fail(errno);
        std::fclose(File);
        File = nullptr;
        const int target = TargetFd;
        TargetFd = -1;
        Committed = true;
        if (_close(target) != 0)
            fail(errno);
        return;
    }
    if (std::fflush(File) != 0 || _commit(_fileno(File)) != 0)
        fail(errno);
    FILE* file = File;
    File = nullptr;
    if (std::fclose(file) != 0)
        fail(errno);
    if (!InPlace_) {
        if (!MoveFileExA(TempName.c_str(), Target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            fail(ErrnoOf(GetLastError()));
        TempName.clear();
    }
    Committed = true;
}

TScratchFolder::TScratchFolder(const std::string& error) {
    char folder[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length > MAX_PATH)
        throw EFileError(error, ErrnoOf(GetLastError()));
    for (int attempt = 0; attempt < 100 && Path_.empty(); ++attempt) {
        std::string name = std::string(folder) + "varnik-XXXXXX";
        std::vector<char> pattern(name.begin(), name.end());
        pattern.push_back('\0');
        if (_mktemp_s(pattern.data(), pattern.size()) != 0)
            break;
        if (CreateDirectoryA(pattern.data(), nullptr))
            Path_ = pattern.data();
        else if (GetLastError() != ERROR_ALREADY_EXISTS)
            throw EFileError(error, ErrnoOf(GetLastError()));
    }
    if (Path_.empty())
        throw EFileError(error, EEXIST);
}

std::string TScratchFolder::File(const std::string& name) {
    Files.push_back(Path_ + "\\" + name);
    return Files.back();
}

TScratchFolder::~TScratchFolder() {
    for (const std::string& file : Files)
        DeleteFileA(file.c_str());
    RemoveDirectoryA(Path_.c_str());
}

void RemoveTemporariesNow() noexcept {
    // A console's Ctrl+C runs its handler on a thread of its own, and the unwinding removes the
    // temporaries; nothing is registered here.
}

void ForceNamedTemporaries(bool) {
    // The temporary always has a name here.
}
