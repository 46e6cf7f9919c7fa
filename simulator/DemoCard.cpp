#include "simulator/DemoCard.h"

#include "protocol/varnik.h"
#include "simulator/SimClock.h"

#include <cmath>
#include <numbers>

namespace {

TTriggerSettings Settings(uint8_t sources, int32_t count, float timer, uint8_t rising = 0,
                          uint8_t falling = 0, float low = 2, float high = 8, float tint = 1) {
    return {sources, count, timer, rising, falling, low, high, tint};
}

int64_t At(int year, int month, int day, int hour, int minute, double seconds) {
    return ClockToMicros({year, month, day, hour, minute, seconds});
}

// Ten samples a second apart, the first one immediate: a ramp from 0 V to 9 V.
TCardRecording Ramp() {
    TCardRecording r{Settings(tsIMM | tsTIM, 10, 1.0f), {}};
    const int64_t start = At(2025, 3, 14, 9, 26, 53);
    for (int i = 0; i < 10; ++i)
        r.Samples.push_back(
            MakeSample(i == 0 ? tsIMM : tsTIM, start + i * MicrosPerSecond, uint8_t(i), float(i)));
    return r;
}

// 120,000 samples 0.01 s apart, a 20 s sine from 0 V to 10 V, across midnight at the end of June.
TCardRecording Sine() {
    TCardRecording r{Settings(tsTIM, 120000, 0.01f), {}};
    const int64_t start = At(2025, 6, 30, 23, 50, 0);
    r.Samples.reserve(120000);
    for (int i = 0; i < 120000; ++i) {
        const double t = i * 0.01;
        r.Samples.push_back(MakeSample(tsTIM, start + int64_t(i) * 10000, uint8_t(i / 100 % 2),
                                       float(5 + 5 * std::sin(2 * std::numbers::pi * t / 20))));
    }
    return r;
}

// 500 samples 2.5 s apart, steps of 1.25 V, with the digital inputs counting; across midnight
// at the end of the year.
TCardRecording Steps() {
    TCardRecording r{Settings(tsTIM | tsEXT, 500, 2.5f, 0x0F, 0xF0), {}};
    const int64_t start = At(2025, 12, 31, 23, 50, 0);
    uint8_t before = 0;
    for (int i = 0; i < 500; ++i) {
        const auto inputs = uint8_t(i / 3);
        TFSData sample =
            MakeSample(tsTIM, start + int64_t(i) * 2500000, inputs, float(1.25 * (i / 4 % 9)));
        sample.ExtRising = uint8_t(~before & inputs & 0x0F);
        sample.ExtFalling = uint8_t(before & ~inputs & 0xF0);
        if (sample.ExtRising || sample.ExtFalling)
            sample.TriggerSource |= tsEXT;
        before = inputs;
        r.Samples.push_back(sample);
    }
    return r;
}

// 40 alarms at irregular intervals of seconds, alternately below 1.5 V and above 8.5 V.
TCardRecording Alarms() {
    TCardRecording r{Settings(tsALRL | tsALRH, 0, 1.0f, 0, 0, 1.5f, 8.5f, 0.5f), {}};
    int64_t at = At(2024, 2, 28, 23, 59, 30.25);
    for (int i = 0; i < 40; ++i) {
        const bool low = i % 2 == 0;
        r.Samples.push_back(MakeSample(low ? tsALRL : tsALRH, at, 0,
                                       low ? 1.5f - 0.1f * (i % 7) : 8.5f + 0.1f * (i % 5)));
        at += (500 + (i * 7919) % 4500) * 1000; // 0.5 s to 5 s
    }
    return r;
}

} // namespace

std::vector<TCardRecording> BuildDemoCard() {
    std::vector<TCardRecording> card;
    card.push_back(Ramp());
    card.push_back(Sine());
    card.push_back(Steps());
    card.push_back(Alarms());
    card.push_back({Settings(tsBUS, 0, 1.0f), {}}); // started and aborted before any trigger
    return card;
}
