/*
 * Sets up a pseudo-terminal pair in raw mode and an event descriptor, and tears them down again.
 * Open comes first: it fills the descriptors and SlavePath, on which the link, flow and drain
 * methods rely. If it throws midway, what it had opened stays in the members until Close.
 * CloseLine leaves the event descriptor open, so a wake-up still works after the line has gone;
 * Close ends that too.
 */
#include "simulator/PtyEndpoint.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Resetting to -1 makes repeated closing harmless: Close may follow CloseLine, and the destructor
// calls Close again.
void CloseFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

void TPtyEndpoint::Open() {
    Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Master < 0)
        ThrowErrno("cannot open a pseudo-terminal");
    if (grantpt(Master) != 0 || unlockpt(Master) != 0)
        ThrowErrno("cannot unlock the pseudo-terminal");
    char name[128];
    if (ptsname_r(Master, name, sizeof name) != 0)
        ThrowErrno("cannot name the pseudo-terminal");
    SlavePath = name;
    // Raw mode before anyone opens the slave means nothing is ever echoed.
    Slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Slave < 0)
        ThrowErrno("cannot open " + SlavePath);
    termios settings{};
    if (tcgetattr(Slave, &settings) != 0)
        ThrowErrno("cannot read the line settings of " + SlavePath);
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    if (tcsetattr(Slave, TCSANOW, &settings) != 0)
        ThrowErrno("cannot set the line settings of " + SlavePath);
    // Only the master becomes non-blocking; the flags are read first so that the others survive.
    if (fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK) != 0)
        ThrowErrno("cannot make the pseudo-terminal non-blocking");
    WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (WakeFd < 0)
        ThrowErrno("cannot create an event descriptor");
}

void TPtyEndpoint::PlaceLink(const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself, so a dangling link still counts as one and can be replaced.
    if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
        throw std::runtime_error("will not replace " + path + ": it is not a symbolic link");
    // A symbolic link there is taken as a stale one of an earlier run; replace it in one step.
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    ::unlink(temp.c_str());
    if (symlink(SlavePath.c_str(), temp.c_str()) != 0)
        ThrowErrno("cannot create the link " + path);
    if (rename(temp.c_str(), path.c_str()) != 0) {
        // unlink may overwrite errno, which ThrowErrno is to report for the rename.
        const int error = errno;
        ::unlink(temp.c_str());
        errno = error;
        ThrowErrno("cannot create the link " + path);
    }
    LinkPath = path;
    LinkPlaced = true;
}

void TPtyEndpoint::RemoveLink() {
    if (!LinkPlaced)
        return;
    LinkPlaced = false;
    char target[256];
    // readlink adds no terminator, so n gives the length.
    const ssize_t n = readlink(LinkPath.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, size_t(n)) == SlavePath) // not a newer run's link
        ::unlink(LinkPath.c_str());
}

bool TPtyEndpoint::HoldOutput(bool hold) {
    return Slave >= 0 && tcflow(Slave, hold ? TCOOFF : TCOON) == 0;
}

void TPtyEndpoint::AwaitTaken(std::chrono::milliseconds limit, std::chrono::milliseconds quiet) {
    using Clock = std::chrono::steady_clock;
    // The bytes reach the slave's queue a moment after the write, so the queue must stay empty a
    // while before they count as taken.
    const auto until = Clock::now() + limit;
    // Starting from now makes even an empty queue wait out `quiet`. With 20 ms, bytes last seen at
    // 5 ms end the wait at about 25 ms.
    auto emptySince = Clock::now();
    while (Clock::now() < until) {
        int waiting = 0;
        if (ioctl(Slave, FIONREAD, &waiting) != 0)
            break;
        const auto now = Clock::now();
        if (waiting > 0)
            emptySince = now;
        else if (now - emptySince >= quiet)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void TPtyEndpoint::Wake() {
    if (WakeFd >= 0) {
        // The counter adds up wake-ups, and one read in TakeWake resets it to zero, however many
        // came before.
        const uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(WakeFd, &one, sizeof one);
    }
}

void TPtyEndpoint::TakeWake() {
    uint64_t count;
    [[maybe_unused]] auto n = ::read(WakeFd, &count, sizeof count);
}

void TPtyEndpoint::CloseLine() {
    // The link goes first, while the open descriptors still keep the slave's number from being
    // reused.
    RemoveLink();
    CloseFd(Master);
    CloseFd(Slave);
}

void TPtyEndpoint::Close() {
    CloseLine();
    CloseFd(WakeFd);
}
