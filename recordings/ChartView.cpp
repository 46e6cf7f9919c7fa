#include "recordings/ChartView.h"

#include "protocol/varnik.h"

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
