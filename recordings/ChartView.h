#pragma once
// TChartView: what the "Graf" page keeps of the recording it shows: the painter with its mapping,
// the zoom, the picture last drawn, and the recording itself, which it reads and never changes.
// The page, its renderer and its bench share it; the dataset window only tells it which recording
// to show.

#include "model/Recording.h"

#include "platform/DateTime.h"
#include "protocol/Records.h"
#include "recordings/ChartGeometry.h"
#include "recordings/ChartPainter.h"

#include <QImage>

#include <cstddef>
#include <vector>

class TChartView {
public:
    TChartPainter Chart;
    // The visible time span; it stays while the pages switch and the window resizes.
    TChartZoom ChartZoom;
    // The visible span of the AIN axis; it stays as ChartZoom does.
    TValueZoom ValueZoom;
    QImage iChart; // the picture shown on the page

    // The recording outlives the view's use of it (the window owns both).
    void Show(const TRecording& recording) { Shown = &recording; }
    const TRecording& Recording() const { return *Shown; }
    const std::vector<TFSData>& Records() const { return Shown->Records(); }

    // Gives a painter (or its copy) the AIN axis to draw.
    void ApplyValueZoom(TChartMapping& map) const {
        map.ValueMin = ValueZoom.Visible().Min;
        map.ValueMax = ValueZoom.Visible().Max;
    }
    // The lowest and highest AIN of the samples in the visible time span; false for none.
    bool VisibleValueRange(double& low, double& high) const;

    // What the chart keeps of the samples. Throws the EConvertError of a time stamp that is no
    // time.
    const TChartIndex& ChartIndex() const;
    // Whether the index covers the samples as they are (their time stamps are all times).
    bool ChartIndexReady() const;
    // What the measurement bench keeps of the samples; throws as ChartIndex().
    const TChartStats& ChartStats() const;
    TDateTime SampleTime(size_t i) const;
    // The sample nearest a time on the chart (NearestSample, ChartIndex.h).
    size_t NearestSample(double time) const;

private:
    static const TRecording None;
    const TRecording* Shown = &None;
};
