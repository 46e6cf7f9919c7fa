/*
 * Asks POSIX for the host name, process ids and folder flushes that the archive needs.
 */
#include "archive/ArchiveHost.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    return name;
}

long ProcessId() {
    return static_cast<long>(getpid());
}

bool ProcessAlive(long pid) {
    // Signal 0 only tests; EPERM means the process exists under another user. Zero and negatives
    // address groups.
    return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

bool SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    // close may change errno, which callers report.
    const int error = errno;
    close(fd);
    errno = error;
    return synced;
}
