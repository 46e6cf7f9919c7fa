#pragma once
// The recording the download benchmarks fetch: a ramp whose last value tells that every sample
// arrived in order.

#include "simulator/Instrument.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

inline TRecording RampRecording(size_t count) {
    TRecording recording;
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
