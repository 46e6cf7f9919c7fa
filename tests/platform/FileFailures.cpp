/*
 * Each class changes process or file system state in its constructor and puts it back in its
 * destructor. The size limit and the signal handling belong to the whole process, the folder lock
 * to the folder itself. On Windows the objects change nothing and Active() stays false.
 */
#include "FileFailures.h"

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifndef _WIN32

TFileSizeLimit::TFileSizeLimit(unsigned long bytes) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    OldSoft = limit.rlim_cur;
    // Without this the kernel kills the process with SIGXFSZ instead of failing the write.
    OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit moves: a process without privileges may raise it again up to the hard
    // limit, as the destructor does.
    limit.rlim_cur = bytes;
    Active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

TFileSizeLimit::~TFileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = OldSoft;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, OldHandler);
}

namespace {

bool SetImmutable(const std::string& folder, bool on) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Setting replaces the whole flag word, so the folder's other flags are carried over from
        // the read above.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
}

} // namespace

TReadOnlyFolder::TReadOnlyFolder(std::string folder) : Folder(std::move(folder)) {
    if (geteuid() != 0) {
        if (chmod(Folder.c_str(), 0555) == 0)
            Mode = TMode::Permissions;
    } else if (SetImmutable(Folder, true)) {
        Mode = TMode::Immutable;
    }
}

// Has to run before the folder is deleted, since its entries can't be removed while it is locked.
TReadOnlyFolder::~TReadOnlyFolder() {
    if (Mode == TMode::Permissions)
        chmod(Folder.c_str(), 0755);
    else if (Mode == TMode::Immutable)
        SetImmutable(Folder, false);
}

#else

TFileSizeLimit::TFileSizeLimit(unsigned long) {}
TFileSizeLimit::~TFileSizeLimit() {}
TReadOnlyFolder::TReadOnlyFolder(std::string folder) : Folder(std::move(folder)) {}
TReadOnlyFolder::~TReadOnlyFolder() {}

#endif
