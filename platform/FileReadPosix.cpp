// ReadRegularFile on POSIX: opened without blocking (a FIFO with no writer would wait for ever),
// then the open descriptor itself is checked, so nothing can be swapped in between.

#include "platform/FileRead.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Both readers work on a raw descriptor. ReadRegularFile opens, checks, reads and closes in one
// call, while TInputFile holds its descriptor from constructor to destructor and hands out bytes
// through Read. The first reports by return value and `error`, the second by throwing from Fail.
// In both, a read interrupted by a signal is repeated, and a short read is never taken for the end
// of the file.
TFileRead ReadRegularFile(const std::string& path, size_t maxBytes, std::string& text, int& error) {
    text.clear();
    error = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return error == ENOENT ? TFileRead::Missing : TFileRead::Failed;
    }
    struct stat st {};
    TFileRead outcome = TFileRead::Read;
    if (fstat(fd, &st) != 0) {
        error = errno;
        outcome = TFileRead::Failed;
    } else if (!S_ISREG(st.st_mode)) {
        outcome = TFileRead::NotAFile;
    } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        outcome = TFileRead::TooLarge;
    } else {
        // One byte more than allowed tells a file that grew meanwhile.
        text.resize(static_cast<size_t>(st.st_size) + 1);
        size_t used = 0;
        // With a limit of 1000, a file of 100 bytes gets a buffer of 101; once its 100 bytes are
        // in, the next read returns 0 and ends the loop. If the file has grown and fills all 101,
        // the buffer is enlarged to 1001, and filling that too means TooLarge.
        while (outcome == TFileRead::Read) {
            if (used == text.size()) {
                if (used > maxBytes) {
                    outcome = TFileRead::TooLarge;
                    break;
                }
                text.resize(std::min(maxBytes + 1, used + used / 2 + 4096));
            }
            const ssize_t n = read(fd, text.data() + used, text.size() - used);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = errno;
                outcome = TFileRead::Failed;
            } else if (n == 0) {
                break;
            } else {
                used += static_cast<size_t>(n);
            }
        }
        // Cuts the spare room off a complete text; any other outcome leaves the text empty, never
        // partial.
        text.resize(outcome == TFileRead::Read ? used : 0);
        text.shrink_to_fit();
    }
    close(fd);
    return outcome;
}

#include "platform/Exception.h"
#include "platform/SystemError.h"

TInputFile::TInputFile(const std::string& path, const std::string& openError) : Path(path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        Fail(openError, SystemErrorText(errno));
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        // close may overwrite errno, so the reason is saved first. The destructor does not run
        // when a constructor throws, so the descriptor has to be closed before Fail.
        const int error = errno;
        close(fd);
        Fail(openError, SystemErrorText(error));
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        Fail(openError, NotRegularFile);
    }
    // Regular files never block; the flag only kept the open itself from waiting.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    Size_ = static_cast<unsigned long long>(st.st_size);
    // Stored plus one so that descriptor 0 does not look like a null Handle; Read and the
    // destructor subtract it again.
    Handle = reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1);
}

TInputFile::~TInputFile() {
    close(static_cast<int>(reinterpret_cast<intptr_t>(Handle) - 1));
}

size_t TInputFile::Read(void* buffer, size_t count, const std::string& readError) {
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(Handle) - 1);
    size_t used = 0;
    while (used < count) {
        const ssize_t n = read(fd, static_cast<char*>(buffer) + used, count - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail(readError, SystemErrorText(errno));
        if (n == 0)
            break;
        used += static_cast<size_t>(n);
    }
    return used;
}
