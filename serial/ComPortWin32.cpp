// The port on Windows: overlapped I/O on the COM device, each operation bounded by a wait on the
// handle itself (only one operation is ever pending on it). Reads go through a read-ahead buffer:
// one overlapped read costs far more than a 16-byte record takes on the line, so whatever the
// driver already holds is taken in one call.

#include "platform/Cp1250.h"
#include "serial/uComPort.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <windows.h>

namespace {

constexpr size_t ReadAheadSize = 64 * 1024;

HANDLE H(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// COM10 and above open only through the device namespace; the prefix does no harm to COM1..COM9.
std::string DeviceName(const std::string& name) {
    if (name.rfind("\\\\.\\", 0) == 0 || name.rfind("\\\\?\\", 0) == 0)
        return name;
    return "\\\\.\\" + name;
}

// After the purge, the driver still owns `record` and the buffer until the aborted operation has
// completed, so wait for that before either goes out of scope. Not every driver lets the purge
// abort a pending operation (Wine's does not), so cancel it by name as well.
void WaitForAbort(HANDLE handle, OVERLAPPED& record) {
    CancelIoEx(handle, &record);
    DWORD done = 0;
    GetOverlappedResult(handle, &record, &done, TRUE);
}

} // namespace

TComPort::~TComPort() {
    Close();
}

void TComPort::Open(const std::string& name) {
    Close();
    const std::string device = DeviceName(name);
    Handle = reinterpret_cast<intptr_t>(
        CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr));
    if (Handle == InvalidHandle)
        throw EComPort(TComPortError::CantGetHandle, static_cast<int>(GetLastError()));
    ReadAhead.assign(ReadAheadSize, 0);
    ReadAheadBegin = ReadAheadEnd = 0;
    if (!SetCommMask(H(Handle), 0))
        throw EComPort(TComPortError::CantSetMask, static_cast<int>(GetLastError()));
    if (!SetupComm(H(Handle), QueueSize, 0))
        throw EComPort(TComPortError::CantSetupPort, static_cast<int>(GetLastError()));
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 0xFFFF;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 0;
    if (!SetCommTimeouts(H(Handle), &timeouts))
        throw EComPort(TComPortError::CantSetTimeouts, static_cast<int>(GetLastError()));
}

std::string PortSystemErrorText(int code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string utf8;
    if (length > 0) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                             nullptr, nullptr);
        utf8.resize(static_cast<size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), size, nullptr,
                            nullptr);
    }
    LocalFree(text);
    // The system's sentence ends with a line break of its own.
    while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' '))
        utf8.pop_back();
    if (utf8.empty())
        utf8 = "Windows error " + std::to_string(code);
    return Utf8ToCp1250(utf8);
}

void TComPort::Close() {
    if (Handle == InvalidHandle)
        return;
    CloseHandle(H(Handle));
    Handle = InvalidHandle;
    ReadAhead.clear();
    ReadAhead.shrink_to_fit();
    ReadAheadBegin = ReadAheadEnd = 0;
}

void TComPort::Setup(uint32_t baudRate, uint8_t dataBits, uint8_t parity, uint8_t stopBits,
                     bool xonXoff, bool rtsCts) {
    // No port runs at 0 bit/s, nor at a rate that is negative as the int of the settings.
    if (baudRate == 0 || baudRate > INT_MAX)
        throw EComPort(TComPortError::InvalidParameters);
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = baudRate;
    dcb.fBinary = 1;
    dcb.fParity = 0;
    dcb.fOutxCtsFlow = rtsCts ? 1 : 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = 0;
    dcb.fTXContinueOnXoff = 0;
    dcb.fOutX = xonXoff ? 1 : 0;
    dcb.fInX = xonXoff ? 1 : 0;
    dcb.fErrorChar = 0;
    dcb.fNull = 0;
    dcb.fRtsControl = rtsCts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = 0;
    dcb.XonLim = static_cast<WORD>(QueueSize / 4);
    dcb.XoffLim = static_cast<WORD>(QueueSize / 4);
    dcb.ByteSize = dataBits;
    dcb.Parity = parity;
    dcb.StopBits = stopBits;
    dcb.XonChar = 17;  // DC1
    dcb.XoffChar = 19; // DC3
    if (!SetCommState(H(Handle), &dcb))
        throw EComPort(TComPortError::InvalidParameters);
}

namespace {

enum class TWait { Ready, TimedOut, Cancelled };

// Waits for the one pending operation on `handle` for at most `timeout` ms; with a cancel, in
// slices that look at it.
TWait WaitForOperation(HANDLE handle, uint32_t timeout, const TCancelToken* cancel) {
    const ULONGLONG deadline = GetTickCount64() + timeout;
    for (;;) {
        if (cancel && cancel->Cancelled())
            return TWait::Cancelled;
        const ULONGLONG now = GetTickCount64();
        DWORD slice = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
        if (cancel)
            slice = std::min<DWORD>(slice, ILine::CancelCheckInterval.count());
        if (WaitForSingleObject(handle, slice) != WAIT_TIMEOUT)
            return TWait::Ready;
        if (GetTickCount64() >= deadline)
            return TWait::TimedOut;
    }
}

} // namespace

// One overlapped read of `count` bytes straight from the driver. With the time-outs set by Open
// it ends only when all of them are there.
static uint32_t ReadDevice(HANDLE handle, void* buffer, uint32_t count, uint32_t timeout,
                           const TCancelToken* cancel) {
    OVERLAPPED record{};
    DWORD done = 0;
    if (ReadFile(handle, buffer, count, &done, &record))
        return done;
    if (GetLastError() != ERROR_IO_PENDING)
        throw EComPort(TComPortError::ReadFailed, static_cast<int>(GetLastError()));
    if (const TWait wait = WaitForOperation(handle, timeout, cancel); wait != TWait::Ready) {
        PurgeComm(handle, PURGE_RXABORT);
        WaitForAbort(handle, record);
        if (wait == TWait::Cancelled)
            throw ECancelled();
        throw EComPort(TComPortError::ReadTimedOut);
    }
    // A read that completed with an error (a device pulled out) must not pass for bytes read.
    if (!GetOverlappedResult(handle, &record, &done, FALSE))
        throw EComPort(TComPortError::ReadFailed, static_cast<int>(GetLastError()));
    return done;
}

uint32_t TComPort::Read(void* buffer, uint32_t count) {
    if (Handle == InvalidHandle)
        throw EComPort(TComPortError::ReadFailed);
    if (count == 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    auto take = [&] { done += TakeReadAhead(out + done, count - done); };
    take();
    if (done == count)
        return count;

    const uint32_t missing = count - done;
    if (missing >= ReadAhead.size())
        return done + ReadDevice(H(Handle), out + done, missing, ReadTimeout, CancelToken());
    // Everything the driver holds comes in one call; when that is not enough, ask for exactly
    // what is missing, since a read of more would wait for bytes the instrument may never send.
    DWORD errors = 0;
    COMSTAT status{};
    const uint32_t waiting = ClearCommError(H(Handle), &errors, &status) ? status.cbInQue : 0;
    const auto ask =
        static_cast<uint32_t>(std::min<size_t>(std::max(missing, waiting), ReadAhead.size()));
    ReadAheadBegin = 0;
    ReadAheadEnd = ReadDevice(H(Handle), ReadAhead.data(), ask, ReadTimeout, CancelToken());
    take();
    return done;
}

uint32_t TComPort::Write(const void* buffer, uint32_t count) {
    OVERLAPPED record{};
    DWORD done = 0;
    if (WriteFile(H(Handle), buffer, count, &done, &record))
        return done;
    if (GetLastError() != ERROR_IO_PENDING)
        throw EComPort(TComPortError::WriteFailed, static_cast<int>(GetLastError()));
    if (const TWait wait = WaitForOperation(H(Handle), WriteTimeout, CancelToken());
        wait != TWait::Ready) {
        // Whatever did not go out is dropped, so that a failed command never goes out later.
        PurgeComm(H(Handle), PURGE_TXABORT);
        WaitForAbort(H(Handle), record);
        if (wait == TWait::Cancelled)
            throw ECancelled();
        throw EComPort(TComPortError::WriteTimedOut);
    }
    if (!GetOverlappedResult(H(Handle), &record, &done, FALSE))
        throw EComPort(TComPortError::WriteFailed, static_cast<int>(GetLastError()));
    return done;
}

bool TComPort::Purge(bool receive, bool transmit) {
    DWORD flags = 0;
    if (receive) {
        ReadAheadBegin = ReadAheadEnd = 0;
        flags |= PURGE_RXABORT | PURGE_RXCLEAR;
    }
    if (transmit)
        flags |= PURGE_TXABORT | PURGE_TXCLEAR;
    return PurgeComm(H(Handle), flags) != 0;
}

// No event is asked of the driver (the mask stays empty, as Open set it): look often.
bool TComPort::WaitForInput(std::chrono::milliseconds timeout) {
    return ILine::WaitForInput(timeout);
}

uint32_t TComPort::InQueue() {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(H(Handle), &errors, &status))
        return 0;
    return static_cast<uint32_t>(ReadAheadEnd - ReadAheadBegin) + status.cbInQue;
}
