#pragma once
// TChartPainter: the "Graf" page's picture of the analog input over time, painted with a QPainter
// into an image: white background, black frame, dotted silver grid, the blue data line in stored
// order, and both axes with ticks and labels. The plot rectangle and the time range of the last
// drawing are its mapping, held once as the base TChartMapping.

#include "model/ChartIndex.h"
#include "model/ChartStats.h"

#include "protocol/Records.h"
#include "recordings/ChartGeometry.h"

#include <cstdint>
#include <vector>

class QPainter;

class TChartPainter : public TChartMapping {
public:
    TChartPainter();

    int32_t MarginLeft;
    int32_t MarginRight;
    int32_t MarginTop;
    int32_t MarginBottom;

    // Long recordings are reduced to the first, last, lowest and highest point of each run of
    // samples that fall into one pixel column before stroking; the picture is the same pixel for
    // pixel. False strokes every segment (for comparison).
    bool Reduce = true;

    // The digital inputs shown as logic traces, one bit each; none by default. Their rows take
    // room from the bottom of the plot, and the time axis goes under them.
    uint8_t Traces = 0;

    // Paints the whole chart. A time stamp that cannot be converted throws before anything is
    // painted.
    void Draw(QPainter& canvas, int32_t width, int32_t height, const std::vector<TFSData>& records);
    // The same from the recording's index (built from `records`). With a visible span the time
    // range is that span, and the data line is clipped to the plot's columns.
    void Draw(QPainter& canvas, int32_t width, int32_t height, const std::vector<TFSData>& records,
              const TChartIndex& index, const TTimeSpan* visible = nullptr,
              const TChartStats* stats = nullptr);

    void DrawGrid(QPainter& canvas, double timeStep, double valueStep);
    void DrawTimeAxis(QPainter& canvas, double timeStep);
    void DrawValueAxis(QPainter& canvas, double valueStep);

    // Where the rows of the traces begin, and how far the time axis lies below its place under the
    // plot (0 without traces).
    int TraceTop() const;
    int32_t AxisShift = 0;

    // The mapping of the last drawing.
    const TChartMapping& Mapping() const { return *this; }
};
