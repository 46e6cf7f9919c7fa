#pragma once
// The recordings the benchmarks work on: the ramp that the download benchmarks fetch, whose last
// value tells that every sample arrived in order, and the time stamps of the chart benchmarks.

#include "simulator/Instrument.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

inline uint8_t Bcd(int value) {
    return static_cast<uint8_t>((value / 10) << 4 | (value % 10));
}

// The stamp `hundredths` of a second after midnight of 2008-05-01, a day for every 24 hours.
inline TBcdTimeStamp StampAt(size_t hundredths) {
    const size_t seconds = hundredths / 100;
    return {Bcd(static_cast<int>(seconds % 60)),
            Bcd(static_cast<int>(seconds / 60 % 60)),
            Bcd(static_cast<int>(seconds / 3600 % 24)),
            Bcd(static_cast<int>(1 + seconds / 86400)),
            0x05,
            0x08,
            static_cast<uint8_t>(hundredths % 100)};
}

inline TCardRecording RampRecording(size_t count) {
    TCardRecording recording;
    recording.Settings = TInstrument::DefaultTrigger();
    recording.Samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
        TFSData& s = recording.Samples[i];
        s.TriggerSource = 0x02;
        s.DigitalIn = static_cast<uint8_t>(i);
        s.Time = TBcdTimeStamp{0x00, 0x00, 0x12, 0x17, 0x05, 0x08, static_cast<uint8_t>(i % 100)};
        s.AnalogIn = static_cast<float>(i) * 0.001f;
    }
    return recording;
}

// Whether `records` are the whole ramp of `count` samples.
inline bool RampComplete(const std::vector<TFSData>& records, size_t count) {
    return records.size() == count &&
           records.back().AnalogIn == static_cast<float>(count - 1) * 0.001f;
}

} // namespace bench
