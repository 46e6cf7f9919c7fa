/*
 * Writes go to a temporary file, and the target's name changes hands only at the end. The
 * constructor creates that file, the caller writes through its stream, and Commit makes the data
 * durable before renaming it over the target. File and TempName record what still needs cleaning
 * up: a non-null File is open, a non-empty TempName is still on disk. The helpers hide the Windows
 * and POSIX differences and report failure through errno, which the class turns into EFileError.
 */
#include "AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32
// umask() can only be read by setting it, which would race with files created meanwhile by
// another thread; Linux shows it in /proc instead.
mode_t CurrentUmask() {
    if (FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask);
    }
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

// Makes the rename itself durable; a failure here loses nothing that the rename did not already
// guarantee, so it is not reported.
void SyncFolder(const std::string &target) {
    const size_t slash = target.rfind('/');
    // The slash stays in the folder, so "/a.txt" gives "/" and "data/a.txt" gives "data/"; a bare
    // "a.txt" gives ".".
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}
#endif

FILE *CreateTemp(std::string &name) {
#ifdef _WIN32
    // _mktemp_s only picks a free name, which another process may take before the open. _O_EXCL
    // then fails with EEXIST, and the next round starts again from the unchanged pattern in name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::vector<char> pattern(name.begin(), name.end());
        pattern.push_back('\0');
        if (_mktemp_s(pattern.data(), pattern.size()) != 0)
            return nullptr;
        int fd = -1;
        if (_sopen_s(&fd, pattern.data(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _SH_DENYWR,
                     _S_IREAD | _S_IWRITE) == 0) {
            name = pattern.data();
            FILE *file = _fdopen(fd, "wb");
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
#else
    std::vector<char> pattern(name.begin(), name.end());
    pattern.push_back('\0');
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    name = pattern.data();
    FILE *file = fdopen(fd, "wb");
    if (!file) {
        // close and unlink may overwrite errno, which the constructor reads for its exception.
        const int error = errno;
        close(fd);
        unlink(name.c_str());
        errno = error;
    }
    return file;
#endif
}

bool SyncFile(FILE *file) {
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

bool Replace(const std::string &from, const std::string &to) {
#ifdef _WIN32
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = EACCES;
    return false;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

} // namespace

TAtomicFile::TAtomicFile(std::string target, const std::string &openError)
    : Target(std::move(target)) {
    std::string name = Target + ".XXXXXX";
    File = CreateTemp(name);
    if (!File)
        throw EFileError(openError, errno);
    TempName = std::move(name);
}

TAtomicFile::~TAtomicFile() {
    if (File)
        std::fclose(File);
    if (!TempName.empty())
        std::remove(TempName.c_str());
}

void TAtomicFile::Commit(const std::string &writeError) {
    if (!File || TempName.empty())
        throw EFileError(writeError, EBADF);

    // Takes the error by value, so the cleanup calls cannot change it, and always throws, so no
    // step after a failed one runs.
    const auto fail = [&](int error) {
        if (File)
            std::fclose(File);
        File = nullptr;
        std::remove(TempName.c_str());
        TempName.clear();
        throw EFileError(writeError, error);
    };

    // A failed fwrite sets the error flag even when a later flush happens to succeed; its errno is
    // the best reason there is.
    if (std::ferror(File))
        fail(errno != 0 ? errno : EIO);
    if (std::fflush(File) != 0 || !SyncFile(File))
        fail(errno);
#ifndef _WIN32
    // mkostemp creates the file with mode 0600, so the final mode must be set explicitly. With a
    // umask of 022, a new target gets 0666 & ~022 = 0644.
    struct stat old {};
    const mode_t mode =
        stat(Target.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
    if (fchmod(fileno(File), mode) != 0)
        fail(errno);
#endif
    // fclose ends the stream even when it fails, so File is cleared first to keep fail from
    // closing it twice.
    FILE *file = File;
    File = nullptr;
    if (std::fclose(file) != 0)
        fail(errno);
    if (!Replace(TempName, Target))
        fail(errno);
    // From here the destructor has nothing to remove, and a second Commit throws with EBADF.
    TempName.clear();
#ifndef _WIN32
    SyncFolder(Target);
#endif
}
