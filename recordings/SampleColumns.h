#pragma once
// TSampleColumns: the pixel column of each sample on the chart, and in a stretch of
// non-decreasing time the first sample at or right of a column, for the data line and the logic
// traces alike.

#include "model/StampTime.h"

#include "protocol/Records.h"
#include "recordings/ChartGeometry.h"

#include <cstddef>
#include <vector>

class TSampleColumns {
public:
    TSampleColumns(const TChartMapping& map, const std::vector<TFSData>& records)
        : Map(map), Records(records) {}

    int X(size_t i) { return Map.TimeToX(Convert(Records[i].Time)); }

    // The first index in [first, last) whose column is at or right of x, or last.
    size_t FirstFrom(size_t first, size_t last, int x) {
        while (first < last) {
            const size_t middle = first + (last - first) / 2;
            if (X(middle) < x)
                first = middle + 1;
            else
                last = middle;
        }
        return first;
    }

private:
    const TChartMapping& Map;
    const std::vector<TFSData>& Records;
    TStampConverter Convert;
};
