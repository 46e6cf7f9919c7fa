#pragma once
// The logic traces of the eight digital inputs, one row each under the analog plot on its time
// axis. Each input is a step line in stored order: level held from one sample to the next, a
// vertical stroke where it changes. Per pixel column only which levels show and whether it holds
// a change matter, so these are found from the block and group summaries, and every column is then
// filled once: the same pixels as stroking every step.

#include "model/ChartIndex.h"
#include "model/ChartStats.h"

#include "protocol/Records.h"
#include "recordings/ChartGeometry.h"

#include <cstdint>
#include <vector>

class QPainter;

struct TTraceRows {
    static constexpr int RowHeight = 16;
    // From the row's top: the high and the low level, the marks of recorded rising edges above the
    // high level and of falling edges below the low level.
    static constexpr int High = 3, Low = 12;
    // Between the plot's frame and the first row.
    static constexpr int Gap = 4;
    static int Count(uint8_t inputs) { return __builtin_popcount(inputs); }
    // The height the rows take under the plot; none for no input.
    static int Band(uint8_t inputs) { return inputs ? Count(inputs) * RowHeight + Gap : 0; }
};

// What each visible pixel column shows, as one bit per input in each field.
struct TTraceColumn {
    uint8_t High = 0, Low = 0, Change = 0, Rising = 0, Falling = 0;
    bool operator==(const TTraceColumn&) const = default;
};

// Columns PlotLeft to PlotLeft + PlotWidth of the inputs in `inputs`. With `reduce` false every
// sample is looked at (for comparison).
std::vector<TTraceColumn> TraceColumns(const TChartMapping& map,
                                       const std::vector<TFSData>& records,
                                       const TChartIndex& index, const TChartStats& stats,
                                       uint8_t inputs, bool reduce = true);

// Paints the rows of `inputs` from y = `top` on, with their labels left of the plot.
void DrawTraces(QPainter& canvas, const TChartMapping& map, int top, uint8_t inputs,
                const std::vector<TTraceColumn>& columns);

// Strokes every step of every input, as the reference the rows must equal.
void DrawTracesPlain(QPainter& canvas, const TChartMapping& map, int top, uint8_t inputs,
                     const std::vector<TFSData>& records);
