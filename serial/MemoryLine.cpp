/*
 * Plays both ends of a serial line on a simulated clock. The peer's bytes wait in a time-ordered
 * queue or come from a repeating stream, and move into the receive buffer once the clock reaches
 * them. A read that lacks bytes jumps the clock to the next arrival, or to its deadline, where it
 * throws.
 */
#include "serial/MemoryLine.h"

#include "serial/uComPort.h"

#include <algorithm>
#include <cstring>

void TMemoryLine::ArriveAfter(TMs delay, std::string_view bytes) {
    const auto at = Clock + delay;
    // Stops at the first strictly later entry, so bytes due at the same moment keep the order they
    // were queued in.
    auto place =
        std::find_if(Pending.begin(), Pending.end(), [&](const TPending& p) { return p.At > at; });
    Pending.insert(place, TPending{at, std::string(bytes)});
}

void TMemoryLine::Stream(std::string_view chunk, TMs interval) {
    StreamChunk = chunk;
    // A zero interval would keep the catch-up loop in Deliver from ever ending.
    StreamInterval = std::max(interval, TMs(1));
    StreamNext = Clock + StreamInterval;
}

void TMemoryLine::Deliver() {
    if (ReceivedBegin == Received.size()) {
        Received.clear();
        ReceivedBegin = 0;
    }
    while (!Pending.empty() && Pending.front().At <= Clock) {
        Received += Pending.front().Bytes;
        Pending.pop_front();
    }
    if (!StreamChunk.empty()) {
        // Catches up after a jump: with a 3 ms interval, a 10 ms sleep adds the chunks due at 3, 6
        // and 9 and leaves 12 as next.
        for (; StreamNext <= Clock; StreamNext += StreamInterval)
            Received += StreamChunk;
    }
}

bool TMemoryLine::NextArrival(TClock::time_point& at) const {
    bool any = false;
    if (!Pending.empty()) {
        at = Pending.front().At;
        any = true;
    }
    if (!StreamChunk.empty() && (!any || StreamNext < at)) {
        at = StreamNext;
        any = true;
    }
    return any;
}

uint32_t TMemoryLine::Read(void* buffer, uint32_t count) {
    auto* out = static_cast<char*>(buffer);
    uint32_t done = 0;
    const auto deadline = Clock + TMs(ReadTimeout);
    for (;;) {
        Deliver();
        const size_t n = std::min<size_t>(Received.size() - ReceivedBegin, count - done);
        std::memcpy(out + done, Received.data() + ReceivedBegin, n);
        ReceivedBegin += n;
        Taken += n;
        done += static_cast<uint32_t>(n);
        if (done == count)
            return count;
        CheckCancel();
        TClock::time_point next;
        // An arrival exactly at the deadline still counts.
        if (!NextArrival(next) || next > deadline) {
            // As on the port: what this read collected is lost.
            Clock = deadline;
            throw EComPort(TComPortError::ReadTimedOut);
        }
        Clock = next;
    }
}

uint32_t TMemoryLine::Write(const void* buffer, uint32_t count) {
    CheckCancel();
    const std::string_view bytes(static_cast<const char*>(buffer), count);
    Sent += bytes;
    if (OnWrite)
        OnWrite(bytes);
    return count;
}

bool TMemoryLine::Purge(bool receive, bool) {
    if (receive) {
        // Bytes already due are dropped too; later ones still arrive.
        Deliver();
        Received.clear();
        ReceivedBegin = 0;
    }
    return true;
}

uint32_t TMemoryLine::InQueue() {
    Deliver();
    return static_cast<uint32_t>(Received.size() - ReceivedBegin);
}
