/*
 * Gives out the shown recording's index and statistics and answers questions about its samples.
 * ChartIndex and ChartStats check the time stamps before handing anything out, and the sample
 * searches go through ChartIndex; ChartIndexReady lets a caller ask first without starting that
 * check.
 */
#include "recordings/ChartView.h"

#include "protocol/varnik.h"
#include "recordings/ChartBenchText.h"

#include <cmath>

const TRecording TChartView::None;

const TChartIndex& TChartView::ChartIndex() const {
    Shown->CheckTimes();
    return Shown->Index();
}

bool TChartView::ChartIndexReady() const {
    return Shown->TimesValid() && Shown->Index().Built() &&
           Shown->Index().Count() == Shown->Count();
}

const TChartStats& TChartView::ChartStats() const {
    Shown->CheckTimes();
    return Shown->Stats();
}

TDateTime TChartView::SampleTime(size_t i) const {
    return TimeStampToDateTime(Records().at(i).Time);
}

size_t TChartView::NearestSample(double time) const {
    return ::NearestSample(Records(), ChartIndex(), time);
}

bool TChartView::VisibleValueRange(double& low, double& high) const {
    const std::vector<TFSData>& records = Records();
    if (records.empty())
        return false;
    size_t first = 0, last = records.size() - 1;
    if (ChartZoom.Zoomed()) {
        // The span's last sample is included, and SIZE_MAX as the first means that no sample lies
        // in it.
        std::tie(first, last) = SamplesInSpan(records, ChartIndex(), ChartZoom.Visible());
        if (first == SIZE_MAX)
            return false;
    }
    // Stays false if no value is finite, and low and high are then left untouched. Values NaN, 2
    // and -1 give -1 to 2.
    bool any = false;
    for (size_t i = first; i <= last; ++i) {
        const double v = records[i].AnalogIn;
        if (!std::isfinite(v))
            continue; // no point on the chart
        low = any ? std::min(low, v) : v;
        high = any ? std::max(high, v) : v;
        any = true;
    }
    return any;
}
