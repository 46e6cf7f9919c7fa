#pragma once
// TfDataSet: the MDI child that shows one recording, as a table ("Tabulka") and as a chart
// ("Graf"). It owns the recording; closing the window frees it. The recording is read only here:
// it comes whole (SetRecording) or grows while a download arrives (Collect), and the pages read
// it through Recording().

#include "model/Recording.h"
#include "model/RecordingBuilder.h"

#include "protocol/Records.h"

#include <QWidget>

#include <vector>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QTabWidget;
class TChartPage;
class TChartView;
class TDataSetModel;
class TRecordingFeed;
class TReportView;
class TTableCopy;

class TfDataSet : public QWidget {
    Q_OBJECT

public:
    explicit TfDataSet(QWidget* parent = nullptr);
    ~TfDataSet() override;

    QTabWidget* PageControl1 = nullptr;
    QWidget* tsTab = nullptr;
    TReportView* lView = nullptr;
    QWidget* tsChart = nullptr; // the TChartPage
    TChartPage& ChartPage() const;
    // What the chart page shows: its painter, zoom and picture, and the recording it reads.
    TChartView& View() const;

    // Adds the window to the MDI area as a maximized child that is freed when closed.
    QMdiSubWindow* ShowInMdiArea(QMdiArea& area);
    // Closes the window (its MDI frame, if it has one), which frees it.
    void CloseWindow();

    const TRecording& Recording() const { return Growing ? Arriving.Recording() : Done; }
    const std::vector<TFSData>& Records() const { return Recording().Records(); }
    // Where the samples came from, kept by the recording file.
    const TRecordingInfo& Source() const { return Recording().Info; }
    void SetSource(TRecordingInfo source);

    // Shows a recording, all its samples.
    void SetRecording(TRecording recording);
    // The same for samples at hand, built into a recording here.
    void SetRecords(std::vector<TFSData> records);
    // Gives the recording up, for one who keeps it longer than the window; the window is empty.
    TRecording TakeRecording();
    // While a download arrives: takes what `feed` has received since the last call and shows it
    // (the table grows, the chart is drawn again); returns how many samples came. Finish() makes
    // the recording whole once the feed has had its last sample, or what arrived if it never will.
    size_t Collect(TRecordingFeed& feed);
    void FinishCollecting();
    bool Collecting() const { return Growing; }

    // The row count of lView (rows beyond the samples are never shown).
    void SetItemCount(int count);
    TDataSetModel* Model() const { return lViewModel; }

    void FormShow();
    // Moves the table's selection by one row; the view's own wheel scrolling follows.
    void FormMouseWheel(int wheelDelta);
    // Redraws the chart page (TChartPage::Redraw).
    void tsChartShow();

    // The table's rows selected, to the clipboard as text for a spreadsheet (Ctrl+Ins,
    // Ctrl+Shift+C, "Kopírovat" in the table's menu); and the rows between the chart's cursors
    // selected ("Vybrat A–B").
    QAction* actCopyRows = nullptr;
    QAction* actSelectCursors = nullptr;
    TTableCopy& RowCopy() const { return *Copy; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WaitForDrawing();
    // The recording shown has changed, or where it is kept.
    void Shown();

    void CopyRows();
    void SelectCursorSpan();
    void TableMenu(const QPoint& at);

    TDataSetModel* lViewModel = nullptr;
    TTableCopy* Copy = nullptr;
    TRecording Done;
    TRecordingBuilder Arriving;
    bool Growing = false;
};
