// EnsureStandardDescriptors on POSIX: open() takes the lowest free number, so opening /dev/null
// while 0, 1 or 2 is free fills exactly that one.

#include "platform/StandardDescriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool OutputWasClosed = false;

} // namespace

bool StandardOutputWasClosed() {
    return OutputWasClosed;
}

bool EnsureStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (fd == 1)
            OutputWasClosed = true;
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null < 0)
            return false;
        if (null != fd) { // another thread took the number first; cannot happen this early
            close(null);
            return false;
        }
    }
    return true;
}
