#pragma once
// The chart's data line: the samples in stored order, joined by one-pixel segments, a sample
// without a value breaking the line. Drawn from the recording's index, it strokes per pixel column
// only the first, the lowest, the highest and the last point of each run of consecutive samples in
// that column, which gives the same pixels as stroking every segment.

#include "model/ChartIndex.h"

#include "protocol/Records.h"
#include "recordings/ChartGeometry.h"

#include <vector>

class QPainter;

// Strokes the line with the canvas's current pen. `index` belongs to `records`. With `visibleOnly`
// only the columns PlotLeft to PlotLeft + PlotWidth can show (the canvas clips to them), and
// samples far outside them are skipped. With `reduce` false every segment is stroked.
void DrawDataLine(QPainter& canvas, const TChartMapping& map, const std::vector<TFSData>& records,
                  const TChartIndex& index, bool reduce, bool visibleOnly);
