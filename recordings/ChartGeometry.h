#pragma once
// The chart's geometry as pure functions: the candidate time steps and the choice among them, the
// mappings from data to pixels, the grid positions and the label texts. The painter only strokes
// what these compute.

#include "platform/DateTime.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Candidate steps of the time grid in days, coarsest first; index 0 (365 days) is only the
// fallback.
extern const std::array<double, 30> TimeSteps;

// Pixel coordinates are kept this far inside the range of int, so that a value far off the scale
// (or an infinity) still gives a point the raster engine can clip safely.
constexpr int PixelLimit = 1 << 22;

// Truncates toward zero, clamped to +-PixelLimit. NaN has no pixel: it gives 0 without being
// converted, and callers leave such points out.
// Inline, as the data line maps every sample it looks at.
inline int TruncToPixel(double value) {
    if (value != value) // NaN
        return 0;
    if (value >= PixelLimit)
        return PixelLimit;
    if (value <= -PixelLimit)
        return -PixelLimit;
    return static_cast<int>(value);
}

// Index into TimeSteps: the finest step whose labels, each labelWidth + 8 pixels wide, fit side by
// side into plotWidth; 0 when none of them does.
int ChooseTimeStep(int plotWidth, int labelWidth, double timeMin, double timeMax);

struct TChartMapping {
    int32_t PlotLeft = 0, PlotBottom = 0, PlotWidth = 0, PlotHeight = 0;
    double TimeMin = 0, TimeMax = 0, ValueMin = 0, ValueMax = 10;

    // With a zero time range every time maps to the horizontal middle of the plot.
    int TimeToX(double time) const {
        if (TimeMax == TimeMin)
            return PlotLeft + PlotWidth / 2;
        return TruncToPixel((time - TimeMin) * PlotWidth / (TimeMax - TimeMin) + PlotLeft);
    }
    int ValueToY(double value) const {
        return TruncToPixel(PlotBottom - (value - ValueMin) * PlotHeight / (ValueMax - ValueMin));
    }
    // The time under a pixel column's left edge: the inverse of TimeToX before truncation.
    double XToTime(double x) const;
    // The value at a pixel row: the inverse of ValueToY before truncation.
    double YToValue(double y) const {
        if (PlotHeight <= 0)
            return ValueMin;
        return ValueMin + (PlotBottom - y) * (ValueMax - ValueMin) / PlotHeight;
    }
};

// A span of time on the chart, as date-time values.
struct TTimeSpan {
    double Min = 0, Max = 0;
    double Length() const { return Max - Min; }
    bool operator==(const TTimeSpan&) const = default;
};

// The visible part of a recording's time range. Unzoomed it is the whole range, and the chart
// draws as if there were no zoom at all. Every change keeps the view inside the whole range and
// no shorter than MinSpan (or the whole, when that is shorter); a view that reaches the whole
// range again is no zoom.
class TChartZoom {
public:
    // Ten milliseconds: a tenth of the finest time step still labels it.
    static constexpr double MinSpan = 0.01 / 86400;

    // The whole range; a changed range drops the zoom.
    void SetWhole(double timeMin, double timeMax);
    TTimeSpan Whole() const { return WholeSpan; }
    bool Zoomed() const { return IsZoomed; }
    // Only a recording whose time range has a length can be zoomed.
    bool CanZoom() const { return WholeSpan.Max > WholeSpan.Min; }
    TTimeSpan Visible() const { return IsZoomed ? View : WholeSpan; }

    // Scales the visible span by factor (below 1 zooms in) so that `anchor` keeps its place.
    void ZoomAbout(double anchor, double factor);
    void ZoomTo(double from, double to);
    // Moves the visible span later by delta (earlier when negative), stopping at either end.
    void Pan(double delta);
    void Reset() { IsZoomed = false; }

private:
    void Show(double from, double to);

    TTimeSpan WholeSpan{1.7e300, -1.7e300};
    TTimeSpan View;
    bool IsZoomed = false;
};

// The times of the vertical grid lines and time labels: the multiples of step from
// ceil(timeMin / step) * step up to timeMax, accumulated by repeated addition. A zero time range
// gives its one time, drawn at the middle; an empty range (timeMin > timeMax) gives none.
std::vector<double> GridTimes(double timeMin, double timeMax, double step);

// Candidate steps of the value grid, finest first; the labels' two decimals still tell the finest.
extern const std::array<double, 16> ValueSteps;

// The finest of ValueSteps that leaves at most ten divisions between valueMin and valueMax (the
// coarsest when none does): 1 for the whole 0 to 10.
double ChooseValueStep(double valueMin, double valueMax);

// The values of the horizontal grid lines and value labels: the multiples of step from
// ceil(valueMin / step) * step up to valueMax (0, 1, ... 10 for the whole axis).
std::vector<double> GridValues(double valueMin, double valueMax, double step);

// A span of values on the AIN axis.
struct TValueSpan {
    double Min = 0, Max = 0;
    double Length() const { return Max - Min; }
    bool operator==(const TValueSpan&) const = default;
};

// The visible part of the AIN axis: 0 to 10 until the operator zooms it. Every change keeps the
// span finite and between MinSpan and MaxSpan long.
class TValueZoom {
public:
    static constexpr TValueSpan Whole{0, 10};
    // Five divisions of the finest step.
    static constexpr double MinSpan = 0.05;
    static constexpr double MaxSpan = 10000;
    // A fit leaves this share of the samples' span free above and below them.
    static constexpr double FitMargin = 0.05;
    // The span a fit gives a flat signal, centred on it.
    static constexpr double FlatSpan = 1;

    TValueSpan Visible() const { return View; }
    bool Zoomed() const { return View != Whole; }
    // Scales the span by factor (below 1 zooms in) so that `anchor` keeps its place.
    void ZoomAbout(double anchor, double factor);
    void ZoomTo(double from, double to);
    // Shows low to high with a margin; a flat signal gets FlatSpan about its value.
    void Fit(double low, double high);
    void Reset() { View = Whole; }

private:
    void Show(double from, double to);

    TValueSpan View = Whole;
};

// "hh:nn:ss.zzz\n yyyy.mm.dd" and "0.00".
std::string TimeLabel(TDateTime time);
std::string ValueLabel(double value);
