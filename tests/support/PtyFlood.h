#pragma once
// A far end that floods a pseudo-terminal as fast as the kernel takes the bytes, as a USB CDC
// device that keeps to no line rate does: lines of text, and a long stretch without a line feed,
// over and over until it is stopped. And the process's resident memory, to see what a flood costs.

#include "support/RawPty.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class TPtyFlood {
public:
    TPtyFlood(); // starts sending at once; throws std::runtime_error
    ~TPtyFlood();
    TPtyFlood(const TPtyFlood&) = delete;
    TPtyFlood& operator=(const TPtyFlood&) = delete;

    const std::string& SlavePath() const { return Pty.Slave; }
    uint64_t Sent() const { return SentBytes.load(); }
    void Stop();

private:
    TRawPty Pty;
    std::atomic<bool> Stopping{false};
    std::atomic<uint64_t> SentBytes{0};
    std::thread Writer;
};

// The resident memory of this process now, in MB.
double ResidentMegabytes();
