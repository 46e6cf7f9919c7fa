#pragma once
// The contract suite's fixture: a fresh line per test and a port opened on it with the program's
// own settings, with short time-outs so that failures show quickly.

#include "PortPeer.h"

#include "serial/uComPort.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

class TPortTest : public testing::Test {
protected:
    void SetUp() override { Peer = MakePortPeer(); }

    // Open and set up as the program connects: 8 data bits, no parity, one stop bit, RTS/CTS.
    void OpenPort(uint32_t baudRate = 460800) {
        Port.ReadTimeout = 200;
        Port.WriteTimeout = 200;
        Port.Open(Peer->DeviceName());
        Port.Setup(baudRate, 8, 0, 0, false, true);
    }

    std::string ReadBytes(uint32_t count) {
        std::string bytes(count, '\0');
        EXPECT_EQ(Port.Read(bytes.data(), count), count);
        return bytes;
    }

    void WriteBytes(const std::string& bytes) {
        EXPECT_EQ(Port.Write(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());
    }

    // Sent bytes take a moment to cross the line; wait until the port has seen `count` of them.
    bool WaitForInQueue(uint32_t count, int timeoutMs = 2000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Port.InQueue() < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    std::unique_ptr<TPortPeer> Peer;
    TComPort Port;
};

// The code of the EComPort that `action` throws, or 0 when it throws none.
template <typename F> int32_t ErrorCodeOf(F&& action) {
    try {
        action();
    } catch (const EComPort& e) {
        return e.ErrorCode;
    }
    return 0;
}

inline double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Every byte value once, in order.
inline std::string AllByteValues() {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    return bytes;
}
