#pragma once
// The serial port: opening, line settings, and reads and writes that each wait at most a fixed
// time. Every failure is an EComPort with a code from 9991 to 9999, named by TComPortError.

#include "platform/Exception.h"
#include "serial/Line.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What failed, as the code that EComPort carries.
enum class TComPortError : int32_t {
    CantGetHandle = 9991,
    CantSetMask = 9992,
    CantSetupPort = 9993,
    CantSetTimeouts = 9994,
    InvalidParameters = 9995,
    ReadFailed = 9996,
    WriteFailed = 9997,
    ReadTimedOut = 9998,
    WriteTimedOut = 9999,
};

class EComPort : public Exception {
public:
    explicit EComPort(int32_t code);
    // `systemError`: the error of the system call that failed (errno on POSIX, GetLastError on
    // Windows), 0 when there is none to tell.
    explicit EComPort(TComPortError code, int systemError = 0);
    int32_t ErrorCode;
    int SystemError = 0;

    // The message, and the system's reason on a line of its own when there is one.
    std::string MessageWithReason() const;
};

// The system's reason for an EComPort's SystemError, in Windows-1250.
std::string PortSystemErrorText(int code);

constexpr intptr_t InvalidHandle = -1;

class TComPort : public ILine {
public:
    TComPort() = default;
    ~TComPort() override;
    TComPort(const TComPort&) = delete;
    TComPort& operator=(const TComPort&) = delete;

    // "COM1".."COM9" name the first nine serial ports; any other name is the device's own path.
    void Open(const std::string& name);
    void Close();
    void Setup(uint32_t baudRate, uint8_t dataBits, uint8_t parity, uint8_t stopBits, bool xonXoff,
               bool rtsCts);
    // Returns only when all `count` bytes have arrived; 9998 after ReadTimeout, 9996 on an error.
    uint32_t Read(void* buffer, uint32_t count) override;
    // Returns only when all bytes have gone out; 9999 after WriteTimeout, 9997 on an error.
    uint32_t Write(const void* buffer, uint32_t count) override;
    bool Purge(bool receive, bool transmit) override;
    // Bytes received and not yet read; 0 when the port is closed or the query fails.
    uint32_t InQueue() override;
    uint32_t ReadTimeoutMs() const override { return ReadTimeout; }
    bool WaitForInput(std::chrono::milliseconds timeout) override;

    intptr_t Handle = InvalidHandle;
    uint16_t QueueSize = 1024;
    uint32_t ReadTimeout = 10000;
    uint32_t WriteTimeout = 10000;

private:
    // Copies up to `count` bytes of the read-ahead to `out`; returns how many.
    uint32_t TakeReadAhead(uint8_t* out, uint32_t count);

    // Read-ahead, so that reading a block in 16-byte pieces does not cost a system call per piece.
    std::vector<uint8_t> ReadAhead;
    size_t ReadAheadBegin = 0;
    size_t ReadAheadEnd = 0;
};

// The text received before the first occurrence of `terminator` (which is consumed).
std::string ReadUntil(ILine& port, const std::string& terminator);
void WriteText(ILine& port, const std::string& text);
