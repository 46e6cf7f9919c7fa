// The port on Linux: a tty opened non-blocking, with every wait bounded by poll() against the
// monotonic clock, and a read-ahead buffer so that small reads do not cost a system call each.
// Linux-only: CMSPAR, TIOCINQ, TIOCOUTQ, TIOCEXCL and termios2 for rates without a B constant.

#include "ComPortBaudLinux.h"
#include "OutputQueue.h"

#include "platform/SystemError.h"
#include "serial/uComPort.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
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

int DriverPending(int fd) {
    int pending = 0;
    if (ioctl(fd, TIOCOUTQ, &pending) != 0)
        return -1;
    return pending;
}

void DriverDiscard(int fd) {
    tcflush(fd, TCOFLUSH);
}

TOutputQueue OutputQueue{DriverPending, DriverDiscard};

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

enum class TWait { Ready, TimedOut, Failed, Cancelled };

// Waits for `events` on `fd` until `deadline`; a hang-up or error condition of the device is a
// failure at once, so a vanished device never waits out the time-out. With a cancel, the wait
// looks at it between slices of poll().
TWait WaitFor(int fd, short events, TClock::time_point deadline, const TCancelToken* cancel) {
    for (;;) {
        if (cancel && cancel->Cancelled())
            return TWait::Cancelled;
        pollfd p{fd, events, 0};
        int timeout = RemainingMs(deadline);
        if (cancel)
            timeout = std::min(timeout, static_cast<int>(ILine::CancelCheckInterval.count()));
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

// Waits until the driver has sent everything it holds for `fd`, or `deadline` passes. A driver
// that cannot tell counts as drained, as it did before anyone asked.
TWait WaitForDrain(int fd, TClock::time_point deadline, const TCancelToken* cancel) {
    auto step = std::chrono::milliseconds(1);
    for (;;) {
        if (OutputQueue.Pending(fd) <= 0)
            return TWait::Ready;
        const auto now = TClock::now();
        if (now >= deadline)
            return TWait::TimedOut;
        // No event says "drained": look again soon, less often the longer it takes. Waiting on no
        // events still wakes at once on a hang-up.
        const TWait wait = WaitFor(fd, 0, std::min(deadline, now + step), cancel);
        if (wait == TWait::Failed || wait == TWait::Cancelled)
            return wait;
        step = std::min(step * 2, std::chrono::milliseconds(10));
    }
}

} // namespace

std::string PortSystemErrorText(int code) {
    return SystemErrorText(code);
}

TOutputQueue DriverOutputQueue() {
    return {DriverPending, DriverDiscard};
}

TOutputQueue SetOutputQueue(TOutputQueue queue) {
    const TOutputQueue before = OutputQueue;
    OutputQueue = queue;
    return before;
}

TComPort::~TComPort() {
    Close();
}

void TComPort::Open(const std::string& name) {
    Close();
    const std::string path = DevicePath(name);
    if (path.empty())
        throw EComPort(TComPortError::CantGetHandle, ENOENT);
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw EComPort(TComPortError::CantGetHandle, errno);
    // Two locks: flock stops the programs that lock, even root's; TIOCEXCL makes later opens by
    // programs that do not lock fail, except root's. Another holder of the lock is a busy device
    // to the operator, not "try again".
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno == EWOULDBLOCK ? EBUSY : errno;
        close(fd);
        throw EComPort(TComPortError::CantGetHandle, error);
    }
    // Not a terminal: the setup below says so.
    ioctl(fd, TIOCEXCL);
    Handle = fd;
    ReadAhead.assign(ReadAheadSize, 0);
    ReadAheadBegin = ReadAheadEnd = 0;

    // As with the Windows driver, a device that is open but not set up stays open for the caller
    // to close. Something that is not a terminal cannot be set up at all.
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        throw EComPort(TComPortError::CantSetupPort, errno);
    // Raw, and reads that never block in the driver: the waits are bounded here with poll().
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
        throw EComPort(TComPortError::CantSetTimeouts, errno);
}

void TComPort::Close() {
    if (Handle == InvalidHandle)
        return;
    const int fd = Fd(Handle);
    // Drop unsent output first: close() would otherwise wait for it to drain on a stalled line.
    tcflush(fd, TCOFLUSH);
    // The exclusive mode belongs to the terminal, not to this descriptor: it would outlive the
    // close while anyone else (a pseudo-terminal's other end) holds the device.
    ioctl(fd, TIOCNXCL);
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
        throw EComPort(TComPortError::InvalidParameters, EBADF);
    // No port runs at 0 bit/s, nor at a rate that is negative as the int of the settings.
    if (baudRate == 0 || baudRate > INT_MAX)
        throw EComPort(TComPortError::InvalidParameters);
    const int fd = Fd(Handle);
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        throw EComPort(TComPortError::InvalidParameters, errno);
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
        throw EComPort(TComPortError::InvalidParameters);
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
        throw EComPort(TComPortError::InvalidParameters);
    }
    // The DCB's stop-bit codes. A UART sends 1.5 stop bits for CSTOPB with 5 data bits; like the
    // Windows driver, refuse 1.5 with wider characters and 2 with 5-bit ones.
    switch (stopBits) {
    case 0:
        break;
    case 1:
        if (dataBits != 5)
            throw EComPort(TComPortError::InvalidParameters);
        tio.c_cflag |= CSTOPB;
        break;
    case 2:
        if (dataBits == 5)
            throw EComPort(TComPortError::InvalidParameters);
        tio.c_cflag |= CSTOPB;
        break;
    default:
        throw EComPort(TComPortError::InvalidParameters);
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
    }
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
        throw EComPort(TComPortError::InvalidParameters, errno);
    if (speed == B0 && !SetCustomBaudRate(fd, baudRate))
        throw EComPort(TComPortError::InvalidParameters, errno);

    // tcsetattr succeeds when any part of the change was applied, so compare what the driver
    // actually took.
    termios got{};
    if (tcgetattr(fd, &got) != 0)
        throw EComPort(TComPortError::InvalidParameters, errno);
    const tcflag_t cflagMask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CLOCAL | CREAD;
    const tcflag_t iflagMask = IXON | IXOFF;
    if ((got.c_cflag & cflagMask) != (tio.c_cflag & cflagMask) ||
        (got.c_iflag & iflagMask) != (tio.c_iflag & iflagMask))
        throw EComPort(TComPortError::InvalidParameters);
    uint32_t rate = 0;
    if (!GetBaudRate(fd, rate))
        throw EComPort(TComPortError::InvalidParameters, errno);
    if (rate != baudRate)
        throw EComPort(TComPortError::InvalidParameters);

    // DTR on, and RTS on unless the handshake drives it. A pseudo-terminal has no modem lines, so
    // a refusal here is not a failure of the line settings.
    int lines = TIOCM_DTR | (rtsCts ? 0 : TIOCM_RTS);
    ioctl(fd, TIOCMBIS, &lines);
}

uint32_t TComPort::Read(void* buffer, uint32_t count) {
    if (Handle == InvalidHandle)
        throw EComPort(TComPortError::ReadFailed, EBADF);
    if (count == 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    auto take = [&] { done += TakeReadAhead(out + done, count - done); };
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
            throw EComPort(TComPortError::ReadFailed, errno);
        // With VMIN = VTIME = 0 an empty queue reads as 0 bytes; after poll() said there was
        // input, 0 bytes means the other side is gone.
        if (n == 0 && polled)
            throw EComPort(TComPortError::ReadFailed, EIO);
        switch (WaitFor(fd, POLLIN, deadline, CancelToken())) {
        case TWait::Ready:
            polled = true;
            break;
        case TWait::TimedOut:
            throw EComPort(TComPortError::ReadTimedOut); // what this Read collected is lost
        case TWait::Failed:
            throw EComPort(TComPortError::ReadFailed, EIO);
        case TWait::Cancelled:
            throw ECancelled();
        }
    }
}

uint32_t TComPort::Write(const void* buffer, uint32_t count) {
    if (Handle == InvalidHandle)
        throw EComPort(TComPortError::WriteFailed, EBADF);
    if (count == 0)
        return 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    const int fd = Fd(Handle);
    const auto deadline = TClock::now() + std::chrono::milliseconds(WriteTimeout);
    // Abort the write: what it left queued in the driver is dropped, so that a command reported
    // as failed never goes out later, when the line frees up.
    auto timedOut = [fd] {
        OutputQueue.Discard(fd);
        return EComPort(TComPortError::WriteTimedOut);
    };
    // A cancelled command must not go out later either.
    auto cancelled = [fd] {
        OutputQueue.Discard(fd);
        return ECancelled();
    };
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = write(fd, in + done, count - done);
        if (n > 0) {
            done += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            throw EComPort(TComPortError::WriteFailed, errno);
        switch (WaitFor(fd, POLLOUT, deadline, CancelToken())) {
        case TWait::Ready:
            break;
        case TWait::TimedOut:
            throw timedOut();
        case TWait::Failed:
            throw EComPort(TComPortError::WriteFailed, EIO);
        case TWait::Cancelled:
            throw cancelled();
        }
    }
    // The driver has every byte; they have gone out only once its output queue is empty (with
    // CTS held off they stay there).
    switch (WaitForDrain(fd, deadline, CancelToken())) {
    case TWait::Ready:
        break;
    case TWait::TimedOut:
        throw timedOut();
    case TWait::Failed:
        throw EComPort(TComPortError::WriteFailed, EIO);
    case TWait::Cancelled:
        throw cancelled();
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

bool TComPort::WaitForInput(std::chrono::milliseconds timeout) {
    if (Handle == InvalidHandle)
        throw EComPort(TComPortError::ReadFailed, EBADF);
    if (InQueue() > 0)
        return true;
    switch (WaitFor(Fd(Handle), POLLIN, TClock::now() + timeout, CancelToken())) {
    case TWait::Ready:
        if (InQueue() > 0)
            return true;
        // Readable with nothing to read: the other side is gone.
        [[fallthrough]];
    case TWait::Failed:
        // A vanished device has nothing to read; the wait is kept, so that a caller looking
        // again and again does not spin. Reading or writing is what reports the loss.
        Sleep(timeout);
        return false;
    case TWait::TimedOut:
        return false;
    case TWait::Cancelled:
        throw ECancelled();
    }
    return false;
}

uint32_t TComPort::InQueue() {
    if (Handle == InvalidHandle)
        return 0;
    int waiting = 0;
    if (ioctl(Fd(Handle), TIOCINQ, &waiting) != 0 || waiting < 0)
        return 0;
    return static_cast<uint32_t>(ReadAheadEnd - ReadAheadBegin) + static_cast<uint32_t>(waiting);
}
