#pragma once
// The measurement bench of the "Graf" page: two cursors, A and B, on samples of the recording; a
// high and a low level; the statistics between the cursors (or of the visible span); the digital
// measurements of one input; the inputs shown as logic traces; and the chart as a picture. The
// texts are pure functions (ChartBenchText.h); TChartBenchPanel is the row of controls and
// read-outs under the chart, hidden until the operator uses the bench.

#include "model/ChartIndex.h"
#include "model/ChartStats.h"

#include "protocol/Records.h"
#include "recordings/ChartBenchText.h"
#include "recordings/ChartGeometry.h"

#include <QColor>
#include <QWidget>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPainter;
class QPushButton;
class TChartView;

class TChartBenchPanel : public QWidget {
    Q_OBJECT

public:
    explicit TChartBenchPanel(TChartView& view, QWidget* parent = nullptr);

    // The two cursors as samples, SIZE_MAX for one not placed.
    size_t Cursor(int which) const { return Cursors[which]; }
    int ActiveCursor() const { return Active; }
    void SetCursor(int which, size_t sample);
    void SetActiveCursor(int which) { Active = which; }
    void RemoveCursors();
    bool HasCursors() const { return Cursors[0] != SIZE_MAX || Cursors[1] != SIZE_MAX; }

    // NaN for a level that is off.
    double HighLevel() const;
    double LowLevel() const;
    // With `refresh` false the statistics wait for Refresh() (while a level is dragged).
    void SetLevels(double high, double low, bool refresh = true);
    int DigitalInput() const;
    void SetDigitalInput(int input);
    uint8_t Traces() const;
    void SetTraces(uint8_t inputs);

    QString CursorLine() const;
    QString StatsLine() const;
    QString DigitalLine() const;

    // Reads the statistics again: after a change of cursors, levels or the visible span.
    void Refresh();

    // The chart as the page shows it (cursors, levels and traces, without the mouse's marker),
    // with the read-out lines under it, `size` in all (the chart's size when empty).
    QImage Picture(QSize size) const;
    // Writes the picture as PNG, or PDF for a name ending in ".pdf", whole or not at all; the
    // system's reason on failure, empty on success.
    QString SavePicture(const QString& fileName, QSize size) const;
    void CopyPicture() const;
    // The size chosen for saving: the chart's own when empty.
    QSize ChosenSize() const;
    // Asks for a file name and saves the picture there, or says why it could not.
    void SaveAs();

signals:
    // Something the chart shows has changed: levels or cursors (repaint), or traces (redraw).
    void OverlayChanged();
    void TracesChanged();

private:
    bool PaintPicture(QPainter& canvas, QSize size) const;
    // The lines of text under the picture.
    std::vector<QString> PictureLines() const;

    const TChartView& Shown;
    size_t Cursors[2] = {SIZE_MAX, SIZE_MAX};
    int Active = 0;
    QLabel* CursorLabel = nullptr;
    QLabel* StatsLabel = nullptr;
    QLabel* DigitalLabel = nullptr;
    QCheckBox* HighOn = nullptr;
    QCheckBox* LowOn = nullptr;
    QDoubleSpinBox* High = nullptr;
    QDoubleSpinBox* Low = nullptr;
    QComboBox* Input = nullptr;
    QComboBox* Size = nullptr;
    QCheckBox* TraceBoxes[DigitalInputs] = {};
    bool Updating = false;
};

// The colour cursor `which` (0 A, 1 B) is drawn in.
QColor CursorColour(int which);

// Paints the cursors and the levels over a chart drawn with `map`, rows of traces reaching down to
// `bottom`.
void PaintBenchOverlay(QPainter& painter, const TChartMapping& map, int bottom,
                       const std::vector<TFSData>& records, const TChartBenchPanel& bench);
