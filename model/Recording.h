#pragma once
// TRecording: a recording as the program holds it, from a download or a file: its samples, where
// they came from, and what the chart and the bench keep of them. Only TRecordingBuilder makes one,
// so the index and the statistics always belong to the samples; whoever holds it reads it.

#include "model/ChartIndex.h"
#include "model/ChartStats.h"

#include "protocol/Records.h"

#include <cstddef>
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
    // What the instrument announced, where fewer samples came (a cancelled download); else 0.
    uint64_t Announced = 0;
};

class TRecording {
public:
    TRecordingInfo Info;

    const std::vector<TFSData>& Records() const { return Samples; }
    size_t Count() const { return Samples.size(); }
    // Both cover every sample, unless a time stamp is no time (TimesValid()): then both are
    // empty, and CheckTimes() throws that stamp's error.
    const TChartIndex& Index() const { return ChartIndex; }
    const TChartStats& Stats() const { return ChartStats; }
    bool TimesValid() const { return !TimesRefused; }
    // Throws the EConvertError that the first time stamp that is no time gave.
    void CheckTimes() const;

    // The samples that the source announced (the block's header, the file's); 0 when it did not
    // say. A recording with fewer samples than that is incomplete: a download cut short.
    size_t Announced() const { return AnnouncedCount; }
    bool Incomplete() const { return AnnouncedCount > Samples.size(); }

    // The samples taken out of a recording that is done with.
    std::vector<TFSData> TakeRecords() && { return std::move(Samples); }

    // The memory held beyond the samples themselves.
    size_t MemoryBytes() const { return ChartIndex.MemoryBytes() + ChartStats.MemoryBytes(); }

private:
    friend class TRecordingBuilder;

    std::vector<TFSData> Samples;
    TChartIndex ChartIndex;
    TChartStats ChartStats;
    size_t AnnouncedCount = 0;
    bool TimesRefused = false;
    std::string Refused; // the message of the stamp that is no time
};
