#pragma once
// A serial line in memory, with a clock of its own that moves only when the line waits: the
// exchanges run against it as against a port, at memory speed, and a time-out or a slow peer
// costs no real time. For unit tests and fuzz targets.

#include "serial/Line.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

class TMemoryLine : public ILine {
public:
    using TMs = std::chrono::milliseconds;

    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t Write(const void* buffer, uint32_t count) override;
    bool Purge(bool receive, bool transmit) override;
    uint32_t InQueue() override;
    uint32_t ReadTimeoutMs() const override { return ReadTimeout; }
    TClock::time_point Now() override { return Clock; }
    void Sleep(TMs duration) override {
        CheckCancel();
        Clock += duration;
    }

    // The peer's side. Bytes arrive now, or `delay` from now.
    void Arrive(std::string_view bytes) { ArriveAfter(TMs(0), bytes); }
    void ArriveAfter(TMs delay, std::string_view bytes);
    // `chunk` arrives every `interval` from now on, without end (a hostile peer); an empty chunk
    // stops it.
    void Stream(std::string_view chunk, TMs interval);
    // Called with every write, after it is in Sent: the instrument answering.
    std::function<void(std::string_view written)> OnWrite;

    uint32_t ReadTimeout = 1000;
    std::string Sent;           // every byte written
    size_t Taken = 0;           // bytes read so far
    TClock::time_point Clock{}; // the line's own time

private:
    void Deliver();
    bool NextArrival(TClock::time_point& at) const;

    struct TPending {
        TClock::time_point At;
        std::string Bytes;
    };
    std::deque<TPending> Pending; // in order of arrival
    std::string Received;
    size_t ReceivedBegin = 0;
    std::string StreamChunk;
    TMs StreamInterval{0};
    TClock::time_point StreamNext{};
};
