/*
 * Runs both ends of a pseudo-terminal inside the fuzzer process, with the port under test on the
 * slave and raw reads and writes on the master. Input either goes in ahead of the exchange, or a
 * peer thread holds it back until a line feed arrives from the port. What the port writes collects
 * in Sent, which both threads fill under SentLock. Each input starts with a reset that joins any
 * earlier peer thread.
 */
#include "PtyLink.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;
constexpr auto HandOverLimit = std::chrono::seconds(1);

[[noreturn]] void LinkFailure(const char* what) {
    std::fprintf(stderr, "==fuzz== pseudo-terminal link: %s (%s)\n", what, std::strerror(errno));
    std::abort();
}

// Clamps to 0 once the deadline has passed, because poll takes a negative timeout as an endless
// wait. Fractions are cut off, so 0.4 ms left also gives 0.
int RemainingMs(TClock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

TPtyLink::TPtyLink() {
    Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Master < 0 || grantpt(Master) != 0 || unlockpt(Master) != 0)
        LinkFailure("posix_openpt");
    char slave[128];
    if (ptsname_r(Master, slave, sizeof slave) != 0)
        LinkFailure("ptsname_r");
    // ReadMasterInto reads until EAGAIN, so on a blocking master it would hang as soon as the data
    // ran out.
    if (fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK) != 0)
        LinkFailure("fcntl");
    if (pipe2(Cancel, O_CLOEXEC | O_NONBLOCK) != 0)
        LinkFailure("pipe2");
    try {
        Port.Open(slave);
        // The line settings the program itself uses: 8N1 with RTS/CTS.
        Port.Setup(460800, 8, 0, 0, false, true);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "==fuzz== cannot open the port on %s: %s\n", slave, e.what());
        std::abort();
    }
}

TPtyLink::~TPtyLink() {
    // The peer thread must be joined before the descriptors it polls are closed, and destroying a
    // joinable std::thread would terminate the process.
    EndReply();
    Port.Close();
    close(Cancel[0]);
    close(Cancel[1]);
    close(Master);
}

void TPtyLink::Reset() {
    // With the peer joined, the fields below can be cleared without SentLock.
    EndReply();
    // A purge of the receive side also drops bytes still on their way from the master, and the
    // flush of the master drops what the slave wrote that is still on its way.
    Port.Purge(true, true);
    tcflush(Master, TCIFLUSH);
    std::string stale;
    ReadMasterInto(stale);
    Sent.clear();
    Reply.clear();
    Replied = false;
}

void TPtyLink::WriteMaster(const std::string& bytes) {
    size_t done = 0;
    const auto deadline = TClock::now() + HandOverLimit;
    while (done < bytes.size()) {
        // The write may take only part of the bytes; done keeps the position, and the next round
        // sends the rest.
        ssize_t n = write(Master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            LinkFailure("write to the master");
        pollfd p{Master, POLLOUT, 0};
        if (poll(&p, 1, RemainingMs(deadline)) == 0)
            LinkFailure("the slave's receive buffer stays full");
    }
}

void TPtyLink::ReadMasterInto(std::string& sink) {
    char buffer[4096];
    for (;;) {
        ssize_t n = read(Master, buffer, sizeof buffer);
        if (n > 0) {
            sink.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return; // EAGAIN: nothing more for now
    }
}

void TPtyLink::Load(const uint8_t* data, size_t size) {
    Reset();
    WriteMaster(std::string(reinterpret_cast<const char*>(data), size));
    const auto deadline = TClock::now() + HandOverLimit;
    while (Port.InQueue() < size) {
        if (TClock::now() > deadline) {
            std::fprintf(stderr, "==fuzz== the port sees %u of the %zu bytes written\n",
                         Port.InQueue(), size);
            std::abort();
        }
        std::this_thread::yield();
    }
}

void TPtyLink::ReplyAfterCommand(const uint8_t* data, size_t size) {
    // Must come first: it clears Reply, and assigning to Peer while it is still joinable would
    // terminate the process.
    Reset();
    Reply.assign(reinterpret_cast<const char*>(data), size);
    Peer = std::thread(&TPtyLink::PeerMain, this);
}

void TPtyLink::PeerMain() {
    for (;;) {
        pollfd p[2] = {{Master, POLLIN, 0}, {Cancel[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            LinkFailure("poll on the master");
        }
        // Cancellation is tested first, so if a command and the wake byte are both pending, no
        // reply is written.
        if (p[1].revents != 0)
            return;
        if ((p[0].revents & POLLIN) == 0)
            continue;
        bool lineComplete;
        {
            std::lock_guard lock(SentLock);
            ReadMasterInto(Sent);
            // Searches everything gathered so far, so a command line split over several reads is
            // still recognised.
            lineComplete = Sent.find('\n') != std::string::npos;
        }
        if (lineComplete) {
            WriteMaster(Reply);
            Replied = true;
            return;
        }
    }
}

bool TPtyLink::EndReply() {
    if (Peer.joinable()) {
        char wake = 0;
        if (write(Cancel[1], &wake, 1) != 1)
            LinkFailure("write to the cancel pipe");
        Peer.join();
        // The peer never reads the wake byte, so it is drained here; left behind, it would cancel
        // the next peer at once.
        while (read(Cancel[0], &wake, 1) == 1) {
        }
    }
    // Safe to read without a lock, since the thread that sets it has been joined.
    return Replied;
}

void TPtyLink::AwaitDelivery(size_t consumed) {
    const auto deadline = TClock::now() + HandOverLimit;
    // With a 100-byte reply and 12 bytes consumed, this waits until 88 are queued; at the deadline
    // it returns without an error.
    while (Port.InQueue() + consumed < Reply.size() && TClock::now() < deadline)
        std::this_thread::yield();
}

std::string TPtyLink::TakeSent(size_t expected) {
    const auto deadline = TClock::now() + HandOverLimit;
    std::lock_guard lock(SentLock);
    ReadMasterInto(Sent);
    // On a timeout the shorter text is returned, leaving the caller's comparison to fail.
    while (Sent.size() < expected) {
        pollfd p{Master, POLLIN, 0};
        if (poll(&p, 1, RemainingMs(deadline)) <= 0)
            break;
        ReadMasterInto(Sent);
    }
    std::string taken;
    taken.swap(Sent);
    return taken;
}

size_t TPtyLink::Unread(size_t expected) {
    const auto deadline = TClock::now() + HandOverLimit;
    // An expected count of 0 skips the wait and gives the current queue length.
    while (Port.InQueue() < expected && TClock::now() < deadline)
        std::this_thread::yield();
    return Port.InQueue();
}

TPtyLink& PtyLink() {
    static TPtyLink link;
    return link;
}
