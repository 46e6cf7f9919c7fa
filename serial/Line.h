#pragma once
// What the exchanges with the instrument use of a serial line. TComPort is the real one; an
// in-memory line with a clock of its own stands in for it where no port is wanted.

#include "platform/CancelToken.h"

#include <chrono>
#include <cstdint>

class ILine {
public:
    using TClock = std::chrono::steady_clock;

    virtual ~ILine() = default;

    // As TComPort: Read returns only when all `count` bytes have arrived and throws EComPort
    // after the read time-out; Write returns only when all bytes have gone out.
    virtual uint32_t Read(void* buffer, uint32_t count) = 0;
    virtual uint32_t Write(const void* buffer, uint32_t count) = 0;
    virtual bool Purge(bool receive, bool transmit) = 0;
    // Bytes received and not yet read.
    virtual uint32_t InQueue() = 0;
    // How long one Read waits at most, in milliseconds.
    virtual uint32_t ReadTimeoutMs() const = 0;

    // Waits at most `timeout` for bytes to arrive; whether any are waiting.
    virtual bool WaitForInput(std::chrono::milliseconds timeout);

    // The clock that waits on the line are measured by, and a pause on it.
    virtual TClock::time_point Now() { return TClock::now(); }
    virtual void Sleep(std::chrono::milliseconds duration);

    // The cancel of the exchange under way: while it is set, every wait on the line (Read,
    // Write, Sleep) looks at it at least every CancelCheckInterval and throws ECancelled.
    void SetCancel(const TCancelToken* token) { Cancel = token; }
    const TCancelToken* CancelToken() const { return Cancel; }
    static constexpr std::chrono::milliseconds CancelCheckInterval{10};

    // What the answer under way still owes, when its block header told its length; 0 when none
    // is under way or its length is not known. A cut block is drained for exactly that.
    void SetOwed(uint64_t bytes) { OwedBytes = bytes; }
    uint64_t Owed() const { return OwedBytes; }
    // Whether an answer was asked for and has not been read to its end: set when a command that
    // expects one goes out, cleared once its line or its block has been read whole. A failure
    // while it is set broke an answer off; one after it (a refusal, a line that does not parse)
    // left the line clean.
    void SetAnswerPending(bool pending) { Pending = pending; }
    bool AnswerPending() const { return Pending; }

protected:
    void CheckCancel() const {
        if (Cancel)
            Cancel->ThrowIfCancelled();
    }

private:
    const TCancelToken* Cancel = nullptr;
    uint64_t OwedBytes = 0;
    bool Pending = false;
};

// Sets a line's cancel for one exchange and takes it away again however the exchange ends.
class TCancelScope {
public:
    TCancelScope(ILine& line, const TCancelToken* token) : Line(line), Before(line.CancelToken()) {
        Line.SetCancel(token);
    }
    ~TCancelScope() { Line.SetCancel(Before); }
    TCancelScope(const TCancelScope&) = delete;
    TCancelScope& operator=(const TCancelScope&) = delete;

private:
    ILine& Line;
    const TCancelToken* Before;
};
