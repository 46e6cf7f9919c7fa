#pragma once
// A recording as a window holds it: its samples and where they came from.

#include "model/Recording.h"

#include "protocol/Records.h"

#include <cstdint>
#include <string>
#include <vector>

struct TRecordingData {
    TRecordingInfo Info;
    std::vector<TFSData> Records; // AnalogIn in native order
};

// What the writers take: a recording, or a window's samples and origin, without a copy.
struct TRecordingRef {
    TRecordingRef(const TRecordingData& recording) // NOLINT: converts where a recording is at hand
        : Info(recording.Info), Records(recording.Records) {}
    TRecordingRef(const TRecording& recording) // NOLINT: as above
        : Info(recording.Info), Records(recording.Records()) {}
    TRecordingRef(const TRecordingInfo& info, const std::vector<TFSData>& records)
        : Info(info), Records(records) {}
    const TRecordingInfo& Info;
    const std::vector<TFSData>& Records;
};
