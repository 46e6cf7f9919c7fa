#pragma once
// Opens a pseudo-terminal for the tests that play the far end of a serial line (the port's tests,
// the scripted peer, and the native peer program of the Wine run, which is built without CMake:
// hence header-only and std-only).

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <termios.h>
#include <unistd.h>

struct TRawPty {
    int Master = -1;
    // Held open so that the master never sees a hang-up while the port is closed.
    int SlaveKeeper = -1;
    std::string Slave;
};

// A new pseudo-terminal with a non-blocking master and a slave that is raw from the start, so
// that nothing sent before the port is set up is echoed or cooked. Throws std::runtime_error.
inline TRawPty OpenRawPty() {
    const auto fail = [](const std::string& what) {
        return std::runtime_error(what + " failed: errno " + std::to_string(errno));
    };
    TRawPty pty;
    pty.Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.Master < 0)
        throw fail("posix_openpt");
    char name[128];
    if (grantpt(pty.Master) != 0 || unlockpt(pty.Master) != 0 ||
        ptsname_r(pty.Master, name, sizeof name) != 0) {
        const auto error = fail("pseudo-terminal setup");
        close(pty.Master);
        throw error;
    }
    pty.Slave = name;
    pty.SlaveKeeper = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.SlaveKeeper < 0) {
        const auto error = fail("open slave");
        close(pty.Master);
        throw error;
    }
    termios tio{};
    tcgetattr(pty.SlaveKeeper, &tio);
    cfmakeraw(&tio);
    tcsetattr(pty.SlaveKeeper, TCSANOW, &tio);
    fcntl(pty.Master, F_SETFL, fcntl(pty.Master, F_GETFL) | O_NONBLOCK);
    return pty;
}
#endif
