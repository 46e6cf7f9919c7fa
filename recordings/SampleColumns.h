#pragma once
// TSampleColumns: the pixel column of each sample on the chart, and in a stretch of
// non-decreasing time the first sample at or right of a column, for the data line and the logic
// traces alike.

#include "model/StampTime.h"

#include "protocol/Records.h"
#include "recordings/ChartGeometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TSampleColumns {
public:
    TSampleColumns(const TChartMapping& map, const std::vector<TFSData>& records)
        : Map(map), Records(records) {}

    // The last column asked for is kept: a search ends on the sample that begins the next.
    int X(size_t i) {
        if (i != KnownAt) {
            KnownAt = i;
            KnownX = Map.TimeToX(Convert(Records[i].Time));
        }
        return KnownX;
    }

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

    // The same, searching outwards from `first`: where most columns hold a sample or two, it
    // converts about one time stamp per column instead of a binary search's several.
    size_t NextFrom(size_t first, size_t last, int x) {
        if (first >= last || X(first) >= x)
            return first;
        for (size_t lo = first, step = 1;; step *= 2) { // X(lo) < x
            const size_t next = lo + step;
            if (next >= last)
                return FirstFrom(lo + 1, last, x);
            if (X(next) >= x)
                return FirstFrom(lo + 1, next, x);
            lo = next;
        }
    }

private:
    const TChartMapping& Map;
    const std::vector<TFSData>& Records;
    TStampConverter Convert;
    size_t KnownAt = SIZE_MAX;
    int KnownX = 0;
};
