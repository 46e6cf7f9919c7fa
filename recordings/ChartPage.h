#pragma once
// TChartPage: the "Graf" page. It shows the chart bitmap, asks for a new drawing when it is shown,
// resized or zoomed, and lets the operator explore the recording: the wheel zooms about the mouse,
// a dragged band zooms to its time span, the middle button (or Shift with the left) pans, + and -
// zoom, the arrows pan, Home or a double click shows the whole again. Ctrl with the wheel or a drag
// zooms the AIN axis, F ("Přizpůsobit") fits it to the samples in view, and Home also gives it back
// its 0 to 10. Under the plot a line reads
// out the sample nearest the mouse, which is marked on the chart. Marker and readout are painted
// over the bitmap, never into it.
//
// The measurement bench (ChartBench.h) waits until the operator asks for it: keys 1 and 2 put the
// cursors A and B at the mouse, a cursor dragged moves, the arrows (while a cursor is placed) move
// the active one by a sample and with Shift by a pixel column, Space makes the other one active,
// Esc removes both; the context menu opens the bench's panel and shows the logic traces. The
// panel then takes its room under the chart.

#include "protocol/Records.h"
#include "recordings/ChartGeometry.h"
#include "recordings/ChartView.h"

#include <QString>
#include <QWidget>

#include <cstddef>
#include <string>

class QContextMenuEvent;
class QPainter;
class QRubberBand;
class TChartBenchPanel;
class TChartRenderer;
class QTimer;

// "Index: 12   Time: 2008.12.31 23:59:58.07   AIN: 1.500   DIN: #B00000000", each value as the
// table shows it.
std::string ChartReadoutText(const TFSData& record, size_t index);

class TChartPage : public QWidget {
    Q_OBJECT

public:
    explicit TChartPage(QWidget* parent = nullptr);
    ~TChartPage() override;

    // What the page shows and keeps: the recording (which it never changes), the painter, the
    // zoom and the picture.
    TChartView& View() { return Data; }
    const TChartView& View() const { return Data; }
    // The recording to show from now on; it outlives the page's use of it.
    void SetRecording(const TRecording& recording);
    // Sizes the chart bitmap to the page and redraws it at the zoom. A time stamp that cannot be
    // converted throws EConvertError before anything is painted.
    void Redraw();

    // The marked sample, SIZE_MAX for none, and the text read out for it (empty for none).
    size_t ReadoutSample() const { return Readout; }
    QString ReadoutLine() const { return ReadoutString; }
    // The readout for the mouse at x (a column of the image), or none outside the plot.
    void SetReadoutAt(int x);

    // The bench and its panel, and whether the panel shows.
    TChartBenchPanel& Bench() const { return *Panel; }
    bool BenchOpen() const { return PanelShown; }
    void OpenBench(bool open);
    // What draws the chart off the GUI thread when drawing it takes long.
    TChartRenderer& Renderer() const { return *Drawer; }
    // The room the chart has on the page: all of it until the bench opens.
    QSize ChartArea() const;
    // Places a cursor on the sample nearest the column x (the middle of the plot for x < 0).
    void PlaceCursorAt(int which, int x);
    // Fits the AIN axis to the samples in view ("Přizpůsobit", key F).
    void FitValues();
    // The column of a cursor on the chart, or -1 when it is not placed or not in view.
    int CursorX(int which) const;
    // The side of the plot a placed cursor went out of view on (-1 left, 1 right), 0 in view or
    // not placed.
    int CursorOutside(int which) const;
    // Moves the view, keeping its span, so that the cursor stands in its middle (or as near as
    // the recording's ends allow).
    void BringCursorIntoView(int which);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    enum class TDrag { None, Band, ValueBand, Pan, Cursor, Level };

    // One notch of the wheel shows this share of the span; a key press zooms by a factor of two.
    static constexpr double WheelZoom = 0.8;
    static constexpr double KeyZoom = 0.5;
    // An arrow key moves the view by this share of its span.
    static constexpr double KeyPan = 0.1;
    // A shorter drag is a click, not a band.
    static constexpr int MinBand = 3;
    // With more stretches of ordered time than this, a readout takes milliseconds.
    static constexpr size_t SlowReadout = 64;
    // A press this close to a cursor takes it.
    static constexpr int CursorGrip = 4;

    void LayOutBench();
    // An arrow at the plot's edge for each cursor out of view, in the cursor's colour.
    void PaintCursorArrows(QPainter& painter) const;
    // Moves the active cursor by one sample, or with `column` by one pixel column, either way.
    void StepCursor(int direction, bool column);
    // The cursor within a few pixels of x, or -1.
    int CursorNear(int x) const;
    // The level (0 high, 1 low) whose line passes within a few pixels of (x, y), or -1.
    int LevelNear(int x, int y) const;

    // Redraws after a change of the AIN axis.
    void ValueZoomChanged(const TValueSpan& before);
    double ValueAt(double y) const;
    // Redraws after a change of zoom, and reads out again under the mouse.
    void ZoomChanged(const TTimeSpan& before, bool wasZoomed);
    double TimeAt(double x) const;

    TChartView Data;
    QRubberBand* Band = nullptr;
    QTimer* ReadoutTimer = nullptr;
    TChartBenchPanel* Panel = nullptr;
    TChartRenderer* Drawer = nullptr;
    bool PanelShown = false;
    int DraggedCursor = 0, DraggedLevel = 0;
    TDrag Drag = TDrag::None;
    int DragStartX = 0, DragLastX = 0, DragStartY = 0;
    int MouseX = -1;
    size_t Readout = SIZE_MAX;
    QString ReadoutString;
};
