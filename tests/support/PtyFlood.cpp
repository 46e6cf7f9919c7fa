/*
 * Floods a pseudo-terminal from a thread of its own and reads the process's memory use. The
 * constructor starts the thread, which writes one prepared text repeatedly and counts the bytes
 * taken. Stop sets an atomic flag and joins the thread.
 */
#include "support/PtyFlood.h"

#include <algorithm>
#include <fstream>
#include <poll.h>
#include <unistd.h>

namespace {

// 64 KiB of lines of 96 letters, with 20,000 bytes of one line among them.
std::string FloodText() {
    std::string text(1 << 16, '\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = i % 97 == 96 ? '\n' : static_cast<char>('a' + i % 26);
    // Also overwrites the line feeds in this range.
    std::fill(text.begin() + 20000, text.begin() + 40000, 'x');
    return text;
}

} // namespace

TPtyFlood::TPtyFlood() : Pty(OpenRawPty()) {
    Writer = std::thread([this] {
        const std::string text = FloodText();
        while (!Stopping) {
            pollfd ready{Pty.Master, POLLOUT, 0};
            // The timeout lets the loop see Stopping even when nobody reads.
            if (poll(&ready, 1, 10) <= 0)
                continue;
            const ssize_t n = write(Pty.Master, text.data(), text.size());
            if (n > 0)
                SentBytes += static_cast<uint64_t>(n);
        }
    });
}

TPtyFlood::~TPtyFlood() {
    // The thread must end before its descriptor is closed.
    Stop();
    close(Pty.Master);
    close(Pty.SlaveKeeper);
}

void TPtyFlood::Stop() {
    Stopping = true;
    // Makes a second Stop, such as the destructor's, harmless.
    if (Writer.joinable())
        Writer.join();
}

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}
