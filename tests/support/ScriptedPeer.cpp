/*
 * Plays the far end of a serial line on a pseudo-terminal. A thread collects what the port sends,
 * cuts it into lines and writes back the replies scripted for them, while the test adds replies
 * and looks at what arrived. The mutex guards the data they share, but is not held while bytes are
 * written. A reply must be scripted before its line arrives, as a line without one is only logged.
 */
#include "support/ScriptedPeer.h"

#include "support/RawPty.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <unistd.h>
#include <utility>

TScriptedPeer::TScriptedPeer() {
    TRawPty pty = OpenRawPty();
    Master = pty.Master;
    SlaveKeeper = pty.SlaveKeeper;
    Slave = std::move(pty.Slave);
    // Started last, since Serve uses Master from its first pass.
    Server = std::thread([this] { Serve(); });
}

TScriptedPeer::~TScriptedPeer() {
    {
        std::lock_guard lock(Mutex);
        Stopping = true;
    }
    // The thread must have ended before the descriptors it polls are closed.
    Server.join();
    close(Master);
    close(SlaveKeeper);
}

void TScriptedPeer::Answer(const std::string& line, const std::string& reply) {
    std::lock_guard lock(Mutex);
    // Replies to the same line are used in order and the last one repeats: after "a" and "b",
    // three such lines get "a", "b", "b".
    Replies[line].push_back(reply);
}

void TScriptedPeer::Send(const std::string& bytes) {
    Write(bytes);
}

std::vector<std::string> TScriptedPeer::ReceivedLines() const {
    std::lock_guard lock(Mutex);
    return Lines;
}

std::string TScriptedPeer::ReceivedBytes() const {
    std::lock_guard lock(Mutex);
    return Received;
}

bool TScriptedPeer::WaitForBytes(size_t count, int timeoutMs) const {
    std::unique_lock lock(Mutex);
    // Counts all bytes since the start, not new ones, and returns false on time-out.
    return Arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return Received.size() >= count; });
}

void TScriptedPeer::Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(Master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            // A write may take only part of the bytes; the loop goes on with the rest.
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            {
                std::lock_guard lock(Mutex);
                if (Stopping)
                    return; // nobody reads the port any more
            }
            pollfd p{Master, POLLOUT, 0};
            poll(&p, 1, 100);
        } else if (!(n < 0 && errno == EINTR)) {
            return; // the port is gone; the test will notice what was not received
        }
    }
}

void TScriptedPeer::Serve() {
    char buffer[4096];
    for (;;) {
        {
            std::lock_guard lock(Mutex);
            if (Stopping)
                return;
        }
        pollfd p{Master, POLLIN, 0};
        // The 10 ms limit lets an idle thread notice Stopping soon.
        if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN))
            continue;
        const ssize_t n = read(Master, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        std::vector<std::string> replies;
        {
            std::lock_guard lock(Mutex);
            Received.append(buffer, static_cast<size_t>(n));
            for (size_t end; (end = Received.find('\n', LineStart)) != std::string::npos;) {
                std::string line = Received.substr(LineStart, end - LineStart);
                // LineStart outlives the pass, so a line arriving in pieces is completed by a
                // later read.
                LineStart = end + 1;
                auto found = Replies.find(line);
                if (found != Replies.end() && !found->second.empty()) {
                    replies.push_back(found->second.front());
                    if (found->second.size() > 1)
                        found->second.pop_front();
                }
                Lines.push_back(std::move(line));
            }
        }
        Arrived.notify_all();
        // Done after the lock is released, because Write takes the same mutex when the line is
        // full.
        for (const std::string& reply : replies)
            Write(reply);
    }
}
