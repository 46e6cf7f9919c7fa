#pragma once
// TChartPainter: the "Graf" page's picture of the analog input over time, painted with a QPainter
// into an image: white background, black frame, dotted silver grid, the blue data line in stored
// order, and both axes with ticks and labels.

#include "platform/DateTime.h"
#include "protocol/Records.h"
#include "recordings/ChartGeometry.h"

#include <cstdint>
#include <span>
#include <vector>

class QPainter;

class TChartPainter {
public:
    TChartPainter();

    int32_t PlotLeft = 0;
    int32_t PlotBottom = 0;
    int32_t PlotWidth = 0;
    int32_t PlotHeight = 0;
    int32_t MarginLeft;
    int32_t MarginRight;
    int32_t MarginTop;
    int32_t MarginBottom;
    double TimeMin = 0;
    double TimeMax = 0;
    double ValueMin;
    double ValueMax;

    // Long recordings are reduced to the first, last, lowest and highest point of each run of
    // samples that fall into one pixel column before stroking; the picture is the same pixel for
    // pixel. False strokes every segment (for comparison).
    bool Reduce = true;

    // The sample times as date-time values; throws EConvertError for an impossible time stamp.
    static std::vector<TDateTime> ConvertTimes(const std::vector<TFSData>& records);

    // Paints the whole chart. A time stamp that cannot be converted throws before anything is
    // painted.
    void Draw(QPainter& canvas, int32_t width, int32_t height, const std::vector<TFSData>& records);
    // The same with the times already converted: times[i] belongs to records[i].
    void Draw(QPainter& canvas, int32_t width, int32_t height, const std::vector<TFSData>& records,
              std::span<const TDateTime> times);

    void DrawGrid(QPainter& canvas, double timeStep, double valueStep);
    void DrawTimeAxis(QPainter& canvas, double timeStep);
    void DrawValueAxis(QPainter& canvas, double valueStep);

    // The mapping of the last drawing.
    TChartMapping Mapping() const;

private:
    void DrawData(QPainter& canvas, const std::vector<TFSData>& records,
                  std::span<const TDateTime> times);
};
