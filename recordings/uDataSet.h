#pragma once
// TfDataSet: the MDI child that shows one downloaded recording, as a table ("Tabulka") and as a
// chart ("Graf"). It owns its samples; closing the window frees it.

#include "files/Recording.h"

#include "platform/DateTime.h"
#include "protocol/Records.h"
#include "recordings/ChartGeometry.h"
#include "recordings/ChartIndex.h"
#include "recordings/ChartPainter.h"
#include "recordings/ChartStats.h"

#include <QImage>
#include <QWidget>

#include <vector>

class QMdiArea;
class QMdiSubWindow;
class QTabWidget;
class TDataSetModel;
class TReportView;

class TfDataSet : public QWidget {
    Q_OBJECT

public:
    explicit TfDataSet(QWidget* parent = nullptr);
    ~TfDataSet() override;

    TChartPainter Chart;
    std::vector<TFSData> Records;
    TRecordingInfo Source; // where the samples came from, kept by the recording file

    QTabWidget* PageControl1 = nullptr;
    QWidget* tsTab = nullptr;
    TReportView* lView = nullptr;
    QWidget* tsChart = nullptr;
    QImage iChart; // the chart bitmap shown on tsChart
    // The chart's visible time span; it stays while the pages switch and the window resizes.
    TChartZoom ChartZoom;

    // Adds the window to the MDI area as a maximized child that is freed when closed.
    QMdiSubWindow* ShowInMdiArea(QMdiArea& area);
    // Closes the window (its MDI frame, if it has one), which frees it.
    void CloseWindow();

    // Stores the samples and shows them all.
    void SetRecords(std::vector<TFSData> records);
    // The same with the chart's index and the bench's statistics built as the samples arrived
    // (ChartSink.h); ones that do not match the samples are built again when needed.
    void SetRecords(std::vector<TFSData> records, TChartIndex index, TChartStats stats);
    // The row count of lView (rows beyond Records are never shown).
    void SetItemCount(int count);
    TDataSetModel* Model() const { return lViewModel; }

    void FormShow();
    // Moves the table's selection by one row; the view's own wheel scrolling follows.
    void FormMouseWheel(int wheelDelta);
    // Sizes the chart bitmap to the page and redraws it at the zoom of ChartZoom. A time stamp
    // that cannot be converted throws EConvertError before anything is painted.
    void tsChartShow();

    // What the chart keeps of the samples, built once: they do not change after the download.
    const TChartIndex& ChartIndex();
    // Whether the index is built for the samples as they are (the chart has been drawn).
    bool ChartIndexReady() const { return Index.Built() && Index.Count() == Records.size(); }
    // What the measurement bench keeps of the samples, built when the bench first asks for it.
    const TChartStats& ChartStats();
    TDateTime SampleTime(size_t i) const;
    // The sample nearest a time on the chart (NearestSample, ChartIndex.h).
    size_t NearestSample(double time);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDataSetModel* lViewModel = nullptr;
    TChartIndex Index;
    TChartStats Stats;
};

// Writes the window's samples to the named file as semicolon-separated lines (CsvWriter.h).
void SaveToCsv(TfDataSet& dataSet, const QString& fileName);
