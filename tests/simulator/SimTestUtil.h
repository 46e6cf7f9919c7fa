#pragma once
// Helpers shared by the simulator's tests: raw block reads and small cards.

#include "serial/uComPort.h"
#include "simulator/Instrument.h"
#include "simulator/SimClock.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>

// Reads one definite-length block as it stands on the line; the trailer byte goes to `trailer`.
inline std::string ReadRawBlock(TComPort& port, char* trailer = nullptr) {
    char head[2];
    port.Read(head, 2);
    EXPECT_EQ(head[0], '#');
    EXPECT_TRUE(head[1] >= '1' && head[1] <= '9');
    std::string digits(size_t(head[1] - '0'), '\0');
    port.Read(digits.data(), uint32_t(digits.size()));
    std::string payload(std::stoul(digits), '\0');
    if (!payload.empty())
        port.Read(payload.data(), uint32_t(payload.size()));
    char end = 0;
    port.Read(&end, 1);
    if (trailer)
        *trailer = end;
    return payload;
}

// The code of the EComPort that `action` throws, or 0.
inline int32_t PortErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EComPort& e) {
        return e.ErrorCode;
    }
    return 0;
}

// `count` samples a second apart from 1 June 2025 noon, the value rising by 0.5 V each.
inline TCardRecording MakeRecording(size_t count, TTriggerSettings settings = {}) {
    TCardRecording recording{settings, {}};
    const int64_t start = ClockToMicros({2025, 6, 1, 12, 0, 0});
    for (size_t i = 0; i < count; ++i)
        recording.Samples.push_back(
            MakeSample(0x02, start + int64_t(i) * MicrosPerSecond, uint8_t(i), 0.5f * float(i)));
    return recording;
}

inline const char* const OutOfRange = "-222,\"Data out of range\"";
