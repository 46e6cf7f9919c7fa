// A pseudo-terminal master for the port's tests (native, and inside the Wine run's peer program).

#ifndef _WIN32
#include "PtyMaster.h"

#include "../support/RawPty.h"

#include "serial/ComPortBaudLinux.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

// Drives the master side of a pseudo-terminal whose two descriptors and slave path come from
// OpenRawPty. Send and Receive loop over partial writes and reads and wait in poll when the line
// is full or empty. Failures go through Fail, which reads errno and so must be called before
// anything else can change it.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + " failed: " + std::to_string(errno));
}

} // namespace

TPtyMaster::TPtyMaster() {
    TRawPty pty = OpenRawPty();
    Master = pty.Master;
    SlaveKeeper = pty.SlaveKeeper;
    Slave = std::move(pty.Slave);
}

TPtyMaster::~TPtyMaster() {
    // Does nothing when the test has already closed the master.
    Vanish();
    if (SlaveKeeper >= 0)
        close(SlaveKeeper);
}

void TPtyMaster::Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(Master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // The line is full. Whatever poll returns, the write is tried again, so a reader that
            // stays away keeps Send waiting.
            pollfd p{Master, POLLOUT, 0};
            poll(&p, 1, 1000);
        } else if (!(n < 0 && errno == EINTR)) {
            Fail("write to master");
        }
    }
}

std::string TPtyMaster::Receive(size_t count, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string got;
    char buffer[4096];
    while (got.size() < count) {
        // Asks for no more than is still missing, so later bytes stay in the line for the next
        // call.
        const ssize_t n = read(Master, buffer, std::min(sizeof buffer, count - got.size()));
        if (n > 0) {
            got.append(buffer, static_cast<size_t>(n));
            continue;
        }
        // The deadline covers the whole call and does not start afresh with each piece. Less than
        // a millisecond left rounds down to 0 and ends the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            break;
        pollfd p{Master, POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
    }
    return got;
}

TLineSettings TPtyMaster::LineSettings() const {
    termios tio{};
    if (tcgetattr(Master, &tio) != 0)
        Fail("tcgetattr on master");
    TLineSettings s;
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        s.DataBits = 5;
        break;
    case CS6:
        s.DataBits = 6;
        break;
    case CS7:
        s.DataBits = 7;
        break;
    default:
        s.DataBits = 8;
        break;
    }
    s.Parity = (tio.c_cflag & PARENB) != 0;
    s.OddParity = (tio.c_cflag & PARODD) != 0;
    s.TwoStopBits = (tio.c_cflag & CSTOPB) != 0;
    s.RtsCts = (tio.c_cflag & CRTSCTS) != 0;
    // Reported only when flow control is on in both directions.
    s.XonXoff = (tio.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF);
    if (!GetBaudRate(Master, s.BaudRate))
        Fail("TCGETS2 on master");
    return s;
}

void TPtyMaster::Vanish() {
    if (Master >= 0)
        close(Master);
    // The system may give the closed number to another file, so a second close must not reach it.
    Master = -1;
}
#endif
