// The port on POSIX: a tty opened non-blocking, with every wait bounded by poll() against the
// monotonic clock, and a read-ahead buffer so that small reads do not cost a system call each.

#include "ComPortBaudLinux.h"

#include "serial/uComPort.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr size_t ReadAheadSize = 64 * 1024;

using TClock = std::chrono::steady_clock;

int Fd(intptr_t handle) {
    return static_cast<int>(handle);
}

// "COM1".."COM9" (in any case, as Windows takes them) are the first nine serial ports; any other
// name is a path.
std::string DevicePath(const std::string& name) {
    if (name.size() == 4 && (name[0] == 'C' || name[0] == 'c') &&
        (name[1] == 'O' || name[1] == 'o') && (name[2] == 'M' || name[2] == 'm') &&
        name[3] >= '1' && name[3] <= '9')
        return "/dev/ttyS" + std::string(1, static_cast<char>(name[3] - 1));
    return name;
}

// The rates that have a B constant; any other rate goes through termios2.
speed_t StandardSpeed(uint32_t rate) {
    static const struct {
        uint32_t Rate;
        speed_t Speed;
    } speeds[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},
        {150, B150},         {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    };
    for (const auto& s : speeds)
        if (s.Rate == rate)
            return s.Speed;
    return B0;
}

// Milliseconds left until `deadline`, rounded up so that poll() never wakes just before it.
int RemainingMs(TClock::time_point deadline) {
    const auto left = deadline - TClock::now();
    if (left <= TClock::duration::zero())
        return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

enum class TWait { Ready, TimedOut, Failed };

// Waits for `events` on `fd` until `deadline`; a hang-up or error condition of the device is a
// failure at once, so a vanished device never waits out the time-out.
TWait WaitFor(int fd, short events, TClock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int timeout = RemainingMs(deadline);
        const int n = poll(&p, 1, timeout);
        if (n < 0) {
            if (errno == EINTR)
                continue; // the remaining time is recomputed from the deadline
            return TWait::Failed;
        }
        if (n == 0) {
            if (RemainingMs(deadline) > 0)
                continue;
            return TWait::TimedOut;
        }
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
            return TWait::Failed;
        return TWait::Ready;
    }
}

} // namespace

TComPort::~TComPort() {
    Close();
}

void TComPort::Open(const std::string& name) {
    Close();
    const std::string path = DevicePath(name);
    if (path.empty())
        throw EComPort(9991);
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw EComPort(9991);
    // flock rather than TIOCEXCL, which does not stop root.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        throw EComPort(9991);
    }
    Handle = fd;
    ReadAhead.assign(ReadAheadSize, 0);
    ReadAheadBegin = ReadAheadEnd = 0;

    // As with the Windows driver, a device that is open but not set up stays open for the caller
    // to close. Something that is not a terminal cannot be set up at all.
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        throw EComPort(9993);
    // Raw, and reads that never block in the driver: the waits are bounded here with poll().
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
        throw EComPort(9994);
}

void TComPort::Close() {
    if (Handle == InvalidHandle)
        return;
    const int fd = Fd(Handle);
    // Drop unsent output first: close() would otherwise wait for it to drain on a stalled line.
    tcflush(fd, TCOFLUSH);
    flock(fd, LOCK_UN);
    close(fd);
    Handle = InvalidHandle;
    ReadAhead.clear();
    ReadAhead.shrink_to_fit();
    ReadAheadBegin = ReadAheadEnd = 0;
}

void TComPort::Setup(uint32_t baudRate, uint8_t dataBits, uint8_t parity, uint8_t stopBits,
                     bool xonXoff, bool rtsCts) {
    if (Handle == InvalidHandle)
        throw EComPort(9995);
    const int fd = Fd(Handle);
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        throw EComPort(9995);
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;

    switch (dataBits) {
    case 5:
        tio.c_cflag |= CS5;
        break;
    case 6:
        tio.c_cflag |= CS6;
        break;
    case 7:
        tio.c_cflag |= CS7;
        break;
    case 8:
        tio.c_cflag |= CS8;
        break;
    default:
        throw EComPort(9995);
    }
    // The DCB's parity codes. Received parity is not checked (no INPCK), as with fParity = 0.
    switch (parity) {
    case 0:
        break;
    case 1:
        tio.c_cflag |= PARENB | PARODD;
        break;
    case 2:
        tio.c_cflag |= PARENB;
        break;
    case 3:
        tio.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case 4:
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        throw EComPort(9995);
    }
    // The DCB's stop-bit codes. A UART sends 1.5 stop bits for CSTOPB with 5 data bits; like the
    // Windows driver, refuse 1.5 with wider characters and 2 with 5-bit ones.
    switch (stopBits) {
    case 0:
        break;
    case 1:
        if (dataBits != 5)
            throw EComPort(9995);
        tio.c_cflag |= CSTOPB;
        break;
    case 2:
        if (dataBits == 5)
            throw EComPort(9995);
        tio.c_cflag |= CSTOPB;
        break;
    default:
        throw EComPort(9995);
    }
    if (xonXoff) {
        tio.c_iflag |= IXON | IXOFF;
        tio.c_cc[VSTART] = 17; // DC1
        tio.c_cc[VSTOP] = 19;  // DC3
    }
    if (rtsCts)
        tio.c_cflag |= CRTSCTS;

    const speed_t speed = StandardSpeed(baudRate);
    if (speed != B0) {
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
    } else if (baudRate == 0) {
        throw EComPort(9995);
    }
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
        throw EComPort(9995);
    if (speed == B0 && !SetCustomBaudRate(fd, baudRate))
        throw EComPort(9995);

    // tcsetattr succeeds when any part of the change was applied, so compare what the driver
    // actually took.
    termios got{};
    if (tcgetattr(fd, &got) != 0)
        throw EComPort(9995);
    const tcflag_t cflagMask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CLOCAL | CREAD;
    const tcflag_t iflagMask = IXON | IXOFF;
    if ((got.c_cflag & cflagMask) != (tio.c_cflag & cflagMask) ||
        (got.c_iflag & iflagMask) != (tio.c_iflag & iflagMask))
        throw EComPort(9995);
    uint32_t rate = 0;
    if (!GetBaudRate(fd, rate) || rate != baudRate)
        throw EComPort(9995);

    // DTR on, and RTS on unless the handshake drives it. A pseudo-terminal has no modem lines, so
    // a refusal here is not a failure of the line settings.
    int lines = TIOCM_DTR | (rtsCts ? 0 : TIOCM_RTS);
    ioctl(fd, TIOCMBIS, &lines);
}

uint32_t TComPort::Read(void* buffer, uint32_t count) {
    if (Handle == InvalidHandle)
        throw EComPort(9996);
    if (count == 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    auto take = [&] {
        const size_t n = std::min<size_t>(ReadAheadEnd - ReadAheadBegin, count - done);
        std::memcpy(out + done, ReadAhead.data() + ReadAheadBegin, n);
        ReadAheadBegin += n;
        done += static_cast<uint32_t>(n);
        if (ReadAheadBegin == ReadAheadEnd)
            ReadAheadBegin = ReadAheadEnd = 0;
    };
    take();
    if (done == count)
        return count;

    const int fd = Fd(Handle);
    const auto deadline = TClock::now() + std::chrono::milliseconds(ReadTimeout);
    bool polled = false; // whether poll() has just reported the device readable
    for (;;) {
        const ssize_t n = read(fd, ReadAhead.data(), ReadAhead.size());
        if (n > 0) {
            ReadAheadBegin = 0;
            ReadAheadEnd = static_cast<size_t>(n);
            take();
            if (done == count)
                return count;
            polled = false;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            throw EComPort(9996);
        // With VMIN = VTIME = 0 an empty queue reads as 0 bytes; after poll() said there was
        // input, 0 bytes means the other side is gone.
        if (n == 0 && polled)
            throw EComPort(9996);
        switch (WaitFor(fd, POLLIN, deadline)) {
        case TWait::Ready:
            polled = true;
            break;
        case TWait::TimedOut:
            throw EComPort(9998); // what this Read collected is lost
        case TWait::Failed:
            throw EComPort(9996);
        }
    }
}

uint32_t TComPort::Write(const void* buffer, uint32_t count) {
    if (Handle == InvalidHandle)
        throw EComPort(9997);
    if (count == 0)
        return 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    const int fd = Fd(Handle);
    uint32_t done = 0;
    std::chrono::steady_clock::time_point deadline{};
    bool waiting = false;
    while (done < count) {
        const ssize_t n = write(fd, in + done, count - done);
        if (n > 0) {
            done += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            throw EComPort(9997);
        if (!waiting) {
            deadline = TClock::now() + std::chrono::milliseconds(WriteTimeout);
            waiting = true;
        }
        switch (WaitFor(fd, POLLOUT, deadline)) {
        case TWait::Ready:
            break;
        case TWait::TimedOut:
            // Abort the write: what it left queued in the driver is dropped, not sent later.
            tcflush(fd, TCOFLUSH);
            throw EComPort(9999);
        case TWait::Failed:
            throw EComPort(9997);
        }
    }
    return count;
}

bool TComPort::Purge(bool receive, bool transmit) {
    if (Handle == InvalidHandle)
        return false;
    const int fd = Fd(Handle);
    bool ok = true;
    if (receive) {
        ReadAheadBegin = ReadAheadEnd = 0;
        ok = tcflush(fd, TCIFLUSH) == 0 && ok;
    }
    if (transmit)
        ok = tcflush(fd, TCOFLUSH) == 0 && ok;
    return ok;
}

uint32_t TComPort::InQueue() {
    if (Handle == InvalidHandle)
        return 0;
    int waiting = 0;
    if (ioctl(Fd(Handle), TIOCINQ, &waiting) != 0 || waiting < 0)
        return 0;
    return static_cast<uint32_t>(ReadAheadEnd - ReadAheadBegin) + static_cast<uint32_t>(waiting);
}
