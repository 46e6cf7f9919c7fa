/*
 * Chooses the spacing of the time grid, maps data to pixels, lists grid positions and formats
 * labels, with no state beyond a constant table. The index from ChooseTimeStep selects the step
 * for GridTimes, whose times TimeToX then places; GridValues and ValueToY do the same for values.
 * Both mappings end in TruncToPixel.
 */
#include "recordings/ChartGeometry.h"

#include "platform/Conversions.h"

#include <cmath>

namespace {

// Each step is one division of two exact integers, so it is the double nearest to the number of
// seconds divided by 86400.
constexpr double Days(double seconds, double per = 1) {
    return seconds / (86400 * per);
}

} // namespace

// Days, then hours, minutes and seconds, coarsest first.
const std::array<double, 30> TimeSteps = {
    365,        364,        30,          15,          10,          5,
    3,          2,          1,           0.5,         0.25,        Days(10800),
    Days(7200), Days(3600), Days(1800),  Days(900),   Days(600),   Days(300),
    Days(60),   Days(30),   Days(15),    Days(10),    Days(5),     Days(1),
    Days(1, 2), Days(1, 4), Days(1, 10), Days(1, 20), Days(1, 40), Days(1, 100)};

int TruncToPixel(double value) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    if (value >= PixelLimit)
        return PixelLimit;
    if (value <= -PixelLimit)
        return -PixelLimit;
    return static_cast<int>(value);
}

int ChooseTimeStep(int plotWidth, int labelWidth, double timeMin, double timeMax) {
    // Tries the finest step first. One day on 800 pixels with 92-pixel labels needs 100 / step <=
    // 800, so index 11 (0.125 day) wins. A zero time range fits at once and gives 29.
    for (int i = 29; i >= 1; --i)
        if (plotWidth >= (labelWidth + 8.0) * (timeMax - timeMin) / TimeSteps[i])
            return i;
    return 0;
}

int TChartMapping::TimeToX(double time) const {
    // Equal ends would divide by zero below.
    if (TimeMax == TimeMin)
        return PlotLeft + PlotWidth / 2;
    return TruncToPixel((time - TimeMin) * PlotWidth / (TimeMax - TimeMin) + PlotLeft);
}

int TChartMapping::ValueToY(double value) const {
    // Pixel rows grow downward, hence the subtraction: ValueMin lands on PlotBottom, ValueMax
    // PlotHeight above it.
    return TruncToPixel(PlotBottom - (value - ValueMin) * PlotHeight / (ValueMax - ValueMin));
}

std::vector<double> GridTimes(double timeMin, double timeMax, double step) {
    // A single time is seldom a multiple of step, so the loop could return nothing for it.
    if (timeMin == timeMax)
        return {timeMin};
    std::vector<double> times;
    for (double t = std::ceil(timeMin / step) * step; t <= timeMax; t += step) {
        times.push_back(t);
        if (t + step == t) // a step below the resolution of t would never arrive
            break;
    }
    return times;
}

std::vector<double> GridValues(double valueMin, double valueMax, double step) {
    std::vector<double> values;
    for (double v = valueMin; v <= valueMax; v += step) {
        values.push_back(v);
        // Also ends the loop after one value when step is 0.
        if (v + step == v)
            break;
    }
    return values;
}

std::string TimeLabel(TDateTime time) {
    return FormatChartDateTime(time);
}

std::string ValueLabel(double value) {
    return FormatFloat("0.00", value);
}
