#pragma once
// A recording as a window holds it: its samples and where they came from.

#include "protocol/Records.h"

#include <cstdint>
#include <string>
#include <vector>

// What is known of a recording's origin. Texts are UTF-8; empty (or -1, 0) when not known, as
// for a recording opened from a CSV file.
struct TRecordingInfo {
    std::string Caption;       // the window's caption when it was saved
    int64_t CatalogIndex = -1; // position in the instrument's catalog
    std::string Downloaded;    // local time of the download, "2027-01-03T05:44:38"
    std::string Port;          // port name
    int BaudRate = 0;
    std::string Program; // program and version that downloaded it, "Varnik 1.0.0"
};

struct TRecordingData {
    TRecordingInfo Info;
    std::vector<TFSData> Records; // AnalogIn in native order
};

// What the writers take: a recording, or a window's samples and origin, without a copy.
struct TRecordingRef {
    TRecordingRef(const TRecordingData& recording) // NOLINT: converts where a recording is at hand
        : Info(recording.Info), Records(recording.Records) {}
    TRecordingRef(const TRecordingInfo& info, const std::vector<TFSData>& records)
        : Info(info), Records(records) {}
    const TRecordingInfo& Info;
    const std::vector<TFSData>& Records;
};
