#pragma once
// TChartingSink: a download's samples appended to the window's vector, with the chart's index and
// the bench's statistics built while they arrive, a piece at a time, on whatever thread the
// download runs. When the window takes the samples, it takes these too, and its first showing of
// the chart has nothing left to build.

#include "protocol/Records.h"
#include "recordings/ChartIndex.h"
#include "recordings/ChartStats.h"

#include <vector>

class TChartingSink : public TRecordVector {
public:
    // Samples summed up at once; a piece fits the caches.
    static constexpr size_t Piece = 64 * 1024;

    explicit TChartingSink(std::vector<TFSData>& records)
        : TRecordVector(records), Samples(records) {}
    void Take(const TFSData& sample) override;
    // After the last sample: Index and Stats are those of all of them, or empty where a time
    // stamp was refused (the chart reports that when it is drawn).
    void Finish();

    TChartIndex Index;
    TChartStats Stats;

private:
    void Catch();

    std::vector<TFSData>& Samples;
    bool Refused = false;
};
