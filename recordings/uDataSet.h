#pragma once
// TfDataSet: the MDI child that shows one downloaded recording, as a table ("Tabulka") and as a
// chart ("Graf"). It owns its samples; closing the window frees it.

#include "platform/DateTime.h"
#include "protocol/Records.h"
#include "recordings/ChartPainter.h"

#include <QImage>
#include <QWidget>

#include <span>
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

    QTabWidget* PageControl1 = nullptr;
    QWidget* tsTab = nullptr;
    TReportView* lView = nullptr;
    QWidget* tsChart = nullptr;
    QImage iChart; // the chart bitmap shown on tsChart

    // Adds the window to the MDI area as a maximized child that is freed when closed.
    QMdiSubWindow* ShowInMdiArea(QMdiArea& area);
    // Closes the window (its MDI frame, if it has one), which frees it.
    void CloseWindow();

    // Stores the samples and shows them all.
    void SetRecords(std::vector<TFSData> records);
    // The row count of lView (rows beyond Records are never shown).
    void SetItemCount(int count);
    TDataSetModel* Model() const { return lViewModel; }

    void FormShow();
    // Moves the table's selection by one row; the view's own wheel scrolling follows.
    void FormMouseWheel(int wheelDelta);
    // Sizes the chart bitmap to the page and redraws it. A time stamp that cannot be converted
    // throws EConvertError before anything is painted.
    void tsChartShow();

    // The sample times, converted once: the samples do not change after the download.
    std::span<const TDateTime> ChartTimes();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDataSetModel* lViewModel = nullptr;
    std::vector<TDateTime> Times;
    bool TimesValid = false;
};

// Writes the window's samples to the named file as semicolon-separated lines (CsvWriter.h).
void SaveToCsv(TfDataSet& dataSet, const QString& fileName);
