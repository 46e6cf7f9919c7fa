// The parts of the port shared by both backends: the exception's messages and the text helpers.

#include "serial/uComPort.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

namespace {

const char* ReasonOf(int32_t code) {
    switch (static_cast<TComPortError>(code)) {
    case TComPortError::CantGetHandle:
        return "Can't get port handle";
    case TComPortError::CantSetMask:
        return "Can't set port mask";
    case TComPortError::CantSetupPort:
        return "Can't setup port";
    case TComPortError::CantSetTimeouts:
        return "Can't set port timeouts";
    case TComPortError::InvalidParameters:
        return "Invalid parameters";
    case TComPortError::ReadFailed:
        return "Read operation error";
    case TComPortError::WriteFailed:
        return "Write operation error";
    case TComPortError::ReadTimedOut:
        return "Read operation time out";
    case TComPortError::WriteTimedOut:
        return "Write operation time out";
    }
    return "Unknown error";
}

// Knuth-Morris-Pratt failure function: for each prefix of the terminator, the length of its
// longest proper prefix that is also its suffix. It lets the matcher fall back to the next place
// where the terminator could begin instead of starting over, so "a a b" still finds "a b".
std::vector<size_t> FailureFunction(const std::string& pattern) {
    std::vector<size_t> fail(pattern.size(), 0);
    size_t k = 0;
    for (size_t i = 1; i < pattern.size(); ++i) {
        while (k > 0 && pattern[i] != pattern[k])
            k = fail[k - 1];
        if (pattern[i] == pattern[k])
            ++k;
        fail[i] = k;
    }
    return fail;
}

} // namespace

void ILine::Sleep(std::chrono::milliseconds duration) {
    // In slices, so that a cancel ends a pause as it ends any other wait.
    const auto until = TClock::now() + duration;
    for (auto now = TClock::now(); now < until; now = TClock::now()) {
        CheckCancel();
        std::this_thread::sleep_for(std::min<TClock::duration>(until - now, CancelCheckInterval));
    }
    CheckCancel();
}

bool ILine::WaitForInput(std::chrono::milliseconds timeout) {
    const auto until = Now() + timeout;
    while (InQueue() == 0) {
        if (Now() >= until)
            return false;
        Sleep(std::chrono::milliseconds(1));
    }
    return true;
}

uint32_t TComPort::TakeReadAhead(uint8_t* out, uint32_t count) {
    const size_t n = std::min<size_t>(ReadAheadEnd - ReadAheadBegin, count);
    std::memcpy(out, ReadAhead.data() + ReadAheadBegin, n);
    ReadAheadBegin += n;
    if (ReadAheadBegin == ReadAheadEnd)
        ReadAheadBegin = ReadAheadEnd = 0;
    return static_cast<uint32_t>(n);
}

EComPort::EComPort(int32_t code)
    : Exception("ComPort Error " + std::to_string(code) + ": " + ReasonOf(code)), ErrorCode(code) {}

EComPort::EComPort(TComPortError code, int systemError) : EComPort(static_cast<int32_t>(code)) {
    SystemError = systemError;
}

std::string EComPort::MessageWithReason() const {
    if (SystemError == 0)
        return Message;
    return Message + "\n" + PortSystemErrorText(SystemError);
}

std::string ReadUntil(ILine& port, const std::string& terminator) {
    const std::vector<size_t> fail = FailureFunction(terminator);
    std::string text;
    text.reserve(256);
    size_t capacity = 256;
    size_t matched = 0;
    // An empty terminator matches before any byte is read.
    while (matched < terminator.size()) {
        char byte = 0;
        port.Read(&byte, 1);
        if (text.size() == capacity) {
            capacity = capacity * 3 / 2;
            text.reserve(capacity);
        }
        text.push_back(byte);
        while (matched > 0 && byte != terminator[matched])
            matched = fail[matched - 1];
        if (byte == terminator[matched])
            ++matched;
    }
    text.resize(text.size() - terminator.size());
    return text;
}

void WriteText(ILine& port, const std::string& text) {
    port.Write(text.data(), static_cast<uint32_t>(text.size()));
}
