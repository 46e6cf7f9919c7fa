/*
 * Works out the numbers behind the chart: grid steps, grid line positions, label texts and the
 * visible span on either axis. The step choosers pick from fixed tables, and GridTimes and
 * GridValues lay out the multiples of a step. Both zooms take their ZoomTo through a private Show,
 * which orders the ends and limits the length, while Pan and the value axis's ZoomAbout set the
 * view themselves. The time zoom does nothing until SetWhole has given it a range with a length,
 * because its initial range is inverted.
 */
#include "recordings/ChartGeometry.h"

#include "platform/Conversions.h"

#include <algorithm>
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

// Tries the finest step first. With labelWidth 92 each label takes 100 pixels, so a plot 800 wide
// showing one day needs a step of at least 1/8 day: two hours would take 1200 pixels, three hours
// take exactly 800, and index 11 is returned.
int ChooseTimeStep(int plotWidth, int labelWidth, double timeMin, double timeMax) {
    for (int i = 29; i >= 1; --i)
        if (plotWidth >= (labelWidth + 8.0) * (timeMax - timeMin) / TimeSteps[i])
            return i;
    return 0;
}

std::vector<double> GridTimes(double timeMin, double timeMax, double step) {
    if (timeMin == timeMax)
        return {timeMin};
    std::vector<double> times;
    // Starts on a multiple of step, not at timeMin: 0.3 with step 0.25 gives ceil(1.2) * 0.25 =
    // 0.5. The step must be positive for t to advance.
    for (double t = std::ceil(timeMin / step) * step; t <= timeMax; t += step) {
        times.push_back(t);
        if (t + step == t) // a step below the resolution of t would never arrive
            break;
    }
    return times;
}

const std::array<double, 16> ValueSteps = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1,   2,
                                           5,    10,   20,   50,  100, 200, 500, 1000};

double ChooseValueStep(double valueMin, double valueMax) {
    // For 0 to 10 the step 0.5 would give 20 divisions and 1 gives 10, so 1 is chosen. The tiny
    // slack accepts a quotient that rounding left just above ten.
    for (const double step : ValueSteps)
        if ((valueMax - valueMin) / step <= 10 * (1 + 1e-9))
            return step;
    return ValueSteps.back();
}

std::vector<double> GridValues(double valueMin, double valueMax, double step) {
    std::vector<double> values;
    // Written as !(step > 0) so that a NaN step is refused along with zero and negative ones.
    if (!(step > 0) || !std::isfinite(valueMin) || !std::isfinite(valueMax))
        return values;
    // Multiples rather than a running sum, so 0.3 is no 0.30000000000000004 and the top line
    // of a fitted axis is not lost; + 0.0 turns -0 into 0 for its label.
    const double first = std::ceil(valueMin / step - 1e-9);
    // The top gets the same slack as the bottom: 3 * 0.1 comes out a hair above 0.3, yet its line
    // belongs on an axis ending at 0.3.
    const double last = valueMax + step * 1e-9;
    for (double k = first;; ++k) {
        const double v = k * step + 0.0;
        // The cap also ends the loop when k is so large that adding 1 no longer changes it.
        if (v > last || values.size() > 1000)
            break;
        values.push_back(v);
    }
    return values;
}

std::string TimeLabel(TDateTime time) {
    return FormatChartDateTime(time);
}

std::string ValueLabel(double value) {
    return FormatFloat("0.00", value);
}

double TChartMapping::XToTime(double x) const {
    // Without a width or a time range there is nothing to divide by. Otherwise, with PlotLeft 50,
    // PlotWidth 200 and times 0 to 1, x = 100 gives 0.25; an x outside the plot extrapolates.
    if (PlotWidth <= 0 || !(TimeMax > TimeMin))
        return TimeMin;
    return TimeMin + (x - PlotLeft) * (TimeMax - TimeMin) / PlotWidth;
}

void TChartZoom::SetWhole(double timeMin, double timeMax) {
    // Setting the very same range again keeps the zoom. View may go stale when the zoom is
    // dropped, as Visible ignores it then.
    if (TTimeSpan{timeMin, timeMax} != WholeSpan)
        IsZoomed = false;
    WholeSpan = {timeMin, timeMax};
}

void TChartZoom::Show(double from, double to) {
    if (!CanZoom() || !std::isfinite(from) || !std::isfinite(to))
        return;
    if (from > to)
        std::swap(from, to);
    const double whole = WholeSpan.Length();
    const double span = std::max(to - from, std::min(MinSpan, whole));
    // Within a millionth of the whole (far below a pixel) is the whole.
    if (span >= whole * (1 - 1e-6)) {
        IsZoomed = false;
        return;
    }
    // Halved before adding, so that two huge ends cannot overflow.
    const double middle = from / 2 + to / 2;
    // The clamp needs its lower bound not above its upper one, which holds because a span as long
    // as the whole has returned already.
    const double start = std::clamp(middle - span / 2, WholeSpan.Min, WholeSpan.Max - span);
    View = {start, std::min(start + span, WholeSpan.Max)};
    IsZoomed = View.Min > WholeSpan.Min || View.Max < WholeSpan.Max;
}

// With 4 to 8 visible in a whole of 0 to 10, anchor 5 and factor 0.5, the span becomes 2 and the
// anchor's share stays 0.25, giving 4.5 to 6.5.
void TChartZoom::ZoomAbout(double anchor, double factor) {
    if (!CanZoom() || !(factor > 0))
        return;
    const TTimeSpan now = Visible();
    anchor = std::clamp(anchor, now.Min, now.Max);
    const double whole = WholeSpan.Length();
    const double span = std::clamp(now.Length() * factor, std::min(MinSpan, whole), whole);
    if (span >= whole * (1 - 1e-6)) {
        IsZoomed = false;
        return;
    }
    // The anchor keeps its share of the span on either side; the clamp in Show then shifts the
    // span back inside the whole range at its ends.
    const double share = now.Length() > 0 ? (anchor - now.Min) / now.Length() : 0.5;
    const double from = anchor - span * share;
    const double to = from + span;
    if (from < WholeSpan.Min)
        Show(WholeSpan.Min, WholeSpan.Min + span);
    else if (to > WholeSpan.Max)
        Show(WholeSpan.Max - span, WholeSpan.Max);
    else
        Show(from, to);
}

void TChartZoom::ZoomTo(double from, double to) {
    Show(from, to);
}

// Keeps the length and stops at the ends: 6 to 9 in a whole of 0 to 10, moved by 3, becomes 7 to
// 10.
void TChartZoom::Pan(double delta) {
    if (!IsZoomed || !std::isfinite(delta))
        return;
    const double span = View.Length();
    const double start = std::clamp(View.Min + delta, WholeSpan.Min, WholeSpan.Max - span);
    View = {start, std::min(start + span, WholeSpan.Max)};
}

void TValueZoom::Show(double from, double to) {
    if (!std::isfinite(from) || !std::isfinite(to))
        return;
    if (from > to)
        std::swap(from, to);
    // Only the length is limited here, not the position, so the view may lie outside Whole. A
    // request for 3 to 3 becomes 2.975 to 3.025.
    const double span = std::clamp(to - from, MinSpan, MaxSpan);
    const double middle = from / 2 + to / 2;
    View = {middle - span / 2, middle + span / 2};
}

void TValueZoom::ZoomAbout(double anchor, double factor) {
    if (!(factor > 0) || !std::isfinite(anchor))
        return;
    const double span = std::clamp(View.Length() * factor, MinSpan, MaxSpan);
    // The anchor is not clamped to the view, so its share may fall outside 0 to 1 and it still
    // keeps its place. From 0 to 10, anchor 2 and factor 0.5 give 1 to 6.
    const double share = (anchor - View.Min) / View.Length();
    const double from = anchor - span * share;
    View = {from, from + span};
}

void TValueZoom::ZoomTo(double from, double to) {
    Show(from, to);
}

void TValueZoom::Fit(double low, double high) {
    if (!std::isfinite(low) || !std::isfinite(high))
        return;
    // Bounds in reverse order land here too and are centred on low. Otherwise 2 to 6 gets a margin
    // of 0.2 and shows 1.8 to 6.2.
    if (high - low <= 0) {
        Show(low - FlatSpan / 2, low + FlatSpan / 2);
        return;
    }
    const double margin = (high - low) * FitMargin;
    Show(low - margin, high + margin);
}
