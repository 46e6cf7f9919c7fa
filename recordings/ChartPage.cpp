/*
 * Keeps the chart bitmap up to date and paints what moves over it. A change of size, zoom or
 * traces ends in Redraw, which either draws into the bitmap at once or starts the renderer, whose
 * Ready signal then brings the new picture to the screen. paintEvent copies the bitmap and adds
 * cursors, arrows, marker and readout line, so moving the mouse costs no drawing of the samples.
 * Columns and times are converted through the chart's mapping, and the samples must not be
 * replaced or destroyed before a running drawing has ended.
 */
#include "recordings/ChartPage.h"

#include "recordings/ChartBench.h"
#include "recordings/ChartRenderer.h"
#include "recordings/CursorArrow.h"
#include "recordings/DataSetModel.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>

std::string ChartReadoutText(const TFSData& record, size_t index) {
    std::string text;
    const auto add = [&](int column, const std::string& value) {
        if (!text.empty())
            text += "   ";
        text += TDataSetModel::ColumnCaption(column);
        text += ": ";
        text += value;
    };
    add(TDataSetModel::colIndex, std::to_string(index));
    for (const int column : {TDataSetModel::colTime, TDataSetModel::colAIN, TDataSetModel::colDIN})
        add(column, TDataSetModel::CellText(record, 0, column));
    return text;
}

TChartPage::TChartPage(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    Band = new QRubberBand(QRubberBand::Rectangle, this);
    ReadoutTimer = new QTimer(this);
    ReadoutTimer->setSingleShot(true);
    // With no delay the timer fires once the waiting events are handled, and each start before
    // that postpones it, so a burst of moves costs one readout, at the last MouseX.
    ReadoutTimer->setInterval(0);
    connect(ReadoutTimer, &QTimer::timeout, this, [this] {
        if (MouseX >= 0)
            SetReadoutAt(MouseX);
    });
    Drawer = new TChartRenderer(Data, this);
    connect(Drawer, &TChartRenderer::Ready, this, [this] {
        const int x = MouseX;
        Readout = SIZE_MAX; // the same sample may now stand elsewhere
        if (x >= 0)
            SetReadoutAt(x);
        // When no sample is found SetReadoutAt returns early, Readout already being SIZE_MAX, so
        // the new picture needs its own repaint.
        update();
    });
    Panel = new TChartBenchPanel(Data, this);
    Panel->hide();
    connect(Panel, &TChartBenchPanel::OverlayChanged, this, [this] { update(); });
    connect(Panel, &TChartBenchPanel::TracesChanged, this, [this] {
        // Stored even while the page is hidden, because showEvent redraws and then uses them.
        Data.Chart.Traces = Panel->Traces();
        if (isVisible())
            Redraw();
    });
}

TChartPage::~TChartPage() {
    // A drawing on the worker reads the samples.
    Drawer->Wait();
}

void TChartPage::SetRecording(const TRecording& recording) {
    Drawer->Wait(); // it may be reading the old samples
    Data.Show(recording);
}

void TChartPage::Redraw() {
    // Fetched before the zoom or the bitmap is touched, so an exception from it leaves both as
    // they were.
    const TChartIndex& index = Data.ChartIndex();
    // The page's bench, once opened, takes its room under the chart.
    const QSize size = ChartArea();
    if (size.isEmpty())
        return;
    Data.ChartZoom.SetWhole(index.TimeMin(), index.TimeMax());
    Data.ApplyValueZoom(Data.Chart);
    const TTimeSpan visible = Data.ChartZoom.Visible();
    const TChartStats* stats = Data.Chart.Traces ? &Data.ChartStats() : nullptr;
    // A slow drawing goes to a worker, the previous picture showing meanwhile.
    TChartRenderer& renderer = *Drawer;
    // While a drawing runs, even a quick one goes through the renderer. Slow is asked about the
    // plot's columns only: a page 800 wide with margins of 60 and 20 counts 720.
    if (renderer.Busy() ||
        renderer.Slow(index, size.width() - Data.Chart.MarginLeft - Data.Chart.MarginRight)) {
        renderer.Start(size, Data.ChartZoom.Zoomed() ? &visible : nullptr, stats);
        return;
    }
    if (Data.iChart.size() != size)
        Data.iChart = QImage(size, QImage::Format_RGB32);
    const auto start = std::chrono::steady_clock::now();
    QPainter canvas(&Data.iChart);
    Data.Chart.Draw(canvas, size.width(), size.height(), Data.Records(), index,
                    Data.ChartZoom.Zoomed() ? &visible : nullptr, stats);
    // Ended before the clock is read, so that the time reported covers the whole drawing.
    canvas.end();
    renderer.Drawn(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    update();
}

QSize TChartPage::ChartArea() const {
    if (!PanelShown)
        return size();
    // A page 600 high with a panel wanting 180 leaves 420. A panel taller than the page leaves 0,
    // an empty size, on which Redraw gives up.
    return QSize(width(), std::max(height() - Panel->heightForWidth(width()), 0));
}

void TChartPage::LayOutBench() {
    if (!PanelShown)
        return;
    // The panel's controls wrap, so its height follows the width.
    const int h = std::min(Panel->heightForWidth(width()), height());
    Panel->setGeometry(0, height() - h, width(), h);
}

// Returning early on an unchanged state matters because PlaceCursorAt calls this each time, and
// would otherwise redraw the chart for every cursor placed.
void TChartPage::OpenBench(bool open) {
    if (open == PanelShown)
        return;
    PanelShown = open;
    Panel->setVisible(open);
    LayOutBench();
    if (isVisible())
        Redraw();
    if (open)
        Panel->Refresh();
    update();
}

int TChartPage::CursorX(int which) const {
    const size_t sample = Panel->Cursor(which);
    const TChartMapping& map = Data.Chart.Mapping();
    // A cursor not placed is SIZE_MAX, so this one test covers it and an index beyond the
    // recording.
    if (sample >= Data.Records().size())
        return -1;
    const int x = map.TimeToX(Data.SampleTime(sample));
    return x >= map.PlotLeft && x <= map.PlotLeft + map.PlotWidth ? x : -1;
}

int TChartPage::CursorOutside(int which) const {
    const size_t sample = Panel->Cursor(which);
    if (sample >= Data.Records().size())
        return 0;
    const TChartMapping& map = Data.Chart.Mapping();
    return CursorSide(map, map.TimeToX(Data.SampleTime(sample)));
}

void TChartPage::BringCursorIntoView(int which) {
    const size_t sample = Panel->Cursor(which);
    if (sample >= Data.Records().size())
        return;
    const TTimeSpan before = Data.ChartZoom.Visible();
    const bool wasZoomed = Data.ChartZoom.Zoomed();
    // With 100 to 200 in view and the cursor at 230, the middle is 150, so the view pans by 80, to
    // 180 to 280.
    Data.ChartZoom.Pan(Data.SampleTime(sample) - (before.Min + before.Length() / 2));
    ZoomChanged(before, wasZoomed);
}

int TChartPage::CursorNear(int x) const {
    // Starting one past the grip accepts distances 0 to 4. The active cursor is tried first and
    // only a smaller distance replaces it, so of two equally near ones the active wins.
    int best = -1, distance = CursorGrip + 1;
    for (const int k : {Panel->ActiveCursor(), 1 - Panel->ActiveCursor()}) {
        const int at = CursorX(k);
        if (at >= 0 && std::abs(at - x) < distance) {
            best = k;
            distance = std::abs(at - x);
        }
    }
    return best;
}

int TChartPage::LevelNear(int x, int y) const {
    const TChartMapping& map = Data.Chart.Mapping();
    if (x < map.PlotLeft || x > map.PlotLeft + map.PlotWidth)
        return -1;
    // A level that is not set is NaN and cannot be grabbed; the tolerance is 4 / 2 + 1 = 3 pixels,
    // and the high level wins where both are in reach.
    const double levels[2] = {Panel->HighLevel(), Panel->LowLevel()};
    for (int k = 0; k < 2; ++k)
        if (!std::isnan(levels[k]) && std::abs(map.ValueToY(levels[k]) - y) <= CursorGrip / 2 + 1)
            return k;
    return -1;
}

void TChartPage::PlaceCursorAt(int which, int x) {
    if (Data.Records().empty() || !Data.ChartIndexReady())
        return;
    const TChartMapping& map = Data.Chart.Mapping();
    if (x < map.PlotLeft || x > map.PlotLeft + map.PlotWidth)
        x = map.PlotLeft + map.PlotWidth / 2;
    const double time = map.TimeMax > map.TimeMin ? TimeAt(x + 0.5) : map.TimeMin;
    const size_t sample = Data.NearestSample(time);
    if (sample == SIZE_MAX)
        return;
    // Opened only now that the sample is known, because opening redraws the chart.
    OpenBench(true);
    Panel->SetCursor(which, sample);
}

void TChartPage::StepCursor(int direction, bool column) {
    const int which = Panel->ActiveCursor();
    const size_t current = Panel->Cursor(which);
    const size_t count = Data.Records().size();
    if (current >= count)
        return;
    const auto step = [&] {
        if (direction < 0)
            return current == 0 ? current : current - 1;
        return current + 1 < count ? current + 1 : current;
    };
    size_t target = step();
    const TChartMapping& map = Data.Chart.Mapping();
    if (column && map.TimeMax > map.TimeMin) {
        // Aims at the middle of the next column. With samples at columns 50 and 60 and the cursor
        // on the first, column 51 is still nearest to the same sample, so the target stays the
        // neighbour at 60.
        const int x = map.TimeToX(Data.SampleTime(current)) + direction;
        const size_t nearest = Data.NearestSample(TimeAt(x + 0.5));
        // Where samples stand further apart than a column, the next one is the next column's.
        if (nearest != SIZE_MAX && nearest != current)
            target = nearest;
    }
    Panel->SetCursor(which, target);
    // A cursor stepped out of a zoomed view takes the view along.
    TChartZoom& zoom = Data.ChartZoom;
    const TTimeSpan visible = zoom.Visible();
    const double time = Data.SampleTime(target);
    // Both ends are checked whatever the direction, since time can go back between stored samples.
    if (zoom.Zoomed() && (time < visible.Min || time > visible.Max)) {
        const double margin = visible.Length() * KeyPan;
        // The cursor ends a tenth of the span inside the edge: with 100 to 200 in view, a sample
        // at 203 pans by 13, to 113 to 213, and one at 95 by -15, to 85 to 185.
        zoom.Pan(time < visible.Min ? time - visible.Min - margin : time - visible.Max + margin);
        ZoomChanged(visible, true);
    }
}

void TChartPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The page's keys (the cursors, the zoom) work as soon as it shows, without a click first.
    if (!event->spontaneous())
        setFocus(Qt::OtherFocusReason);
    Redraw();
}

void TChartPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOutBench();
    if (isVisible())
        Redraw(); // the zoom is a time span, so the visible span stays
}

void TChartPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, Data.iChart);
    const TChartMapping& map = Data.Chart.Mapping();
    if (PanelShown || Panel->HasCursors())
        PaintBenchOverlay(painter, map, map.PlotBottom + Data.Chart.AxisShift, Data.Records(),
                          *Panel);
    PaintCursorArrows(painter);
    if (Readout >= Data.Records().size())
        return;
    const TFSData& sample = Data.Records()[Readout];
    // A sample without an analog value gets no ring, yet its line is still read out below.
    if (!std::isnan(sample.AnalogIn)) {
        const QPoint at(map.TimeToX(Data.SampleTime(Readout)), map.ValueToY(sample.AnalogIn));
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(QColor(220, 0, 0), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(at, 5, 5);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    // Under the time labels, which end 47 pixels below the plot.
    const int lineHeight = fontMetrics().height() + 4;
    const int bottom = ChartArea().height();
    const QRect line(map.PlotLeft,
                     std::max(map.PlotBottom + Data.Chart.AxisShift + 50, bottom - lineHeight - 4),
                     std::max(width() - map.PlotLeft - 4, 0), lineHeight);
    painter.fillRect(line, QColor(255, 255, 225));
    painter.setPen(Qt::black);
    painter.drawText(line.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, ReadoutString);
}

double TChartPage::ValueAt(double y) const {
    return Data.Chart.Mapping().YToValue(y);
}

double TChartPage::TimeAt(double x) const {
    return Data.Chart.Mapping().XToTime(x);
}

void TChartPage::SetReadoutAt(int x) {
    // Remembered even where nothing is read out, as redraws and the cursor keys go by it later.
    MouseX = x;
    const TChartMapping& map = Data.Chart.Mapping();
    size_t sample = SIZE_MAX;
    // Only over a chart that has been drawn: a recording whose time stamps were refused has none.
    if (x >= map.PlotLeft && x <= map.PlotLeft + map.PlotWidth && !Data.Records().empty() &&
        map.TimeMax >= map.TimeMin && Data.ChartIndexReady()) {
        // The middle of the pixel column; a zero time range has its samples all at one time.
        const double time = map.TimeMax > map.TimeMin ? TimeAt(x + 0.5) : map.TimeMin;
        sample = Data.NearestSample(time);
    }
    // Repaints only for a new sample; a caller that needs the text and marker renewed sets Readout
    // to SIZE_MAX beforehand.
    if (sample == Readout)
        return;
    Readout = sample;
    ReadoutString = sample == SIZE_MAX
                        ? QString()
                        : QString::fromStdString(ChartReadoutText(Data.Records()[sample], sample));
    update();
}

void TChartPage::ValueZoomChanged(const TValueSpan& before) {
    if (Data.ValueZoom.Visible() == before)
        return;
    Redraw();
    update();
}

void TChartPage::FitValues() {
    double low = 0, high = 0;
    const TValueSpan before = Data.ValueZoom.Visible();
    if (Data.VisibleValueRange(low, high))
        Data.ValueZoom.Fit(low, high);
    ValueZoomChanged(before);
}

void TChartPage::PaintCursorArrows(QPainter& painter) const {
    const TChartMapping& map = Data.Chart.Mapping();
    for (int k = 0; k < 2; ++k) {
        const int side = CursorOutside(k);
        if (side == 0)
            continue;
        painter.setPen(Qt::NoPen);
        painter.setBrush(CursorColour(k));
        painter.drawPolygon(CursorArrowShape(CursorArrowBox(map, side, k), side));
    }
}

void TChartPage::ZoomChanged(const TTimeSpan& before, bool wasZoomed) {
    // A gesture that changed nothing draws nothing again.
    if (Data.ChartZoom.Zoomed() == wasZoomed && Data.ChartZoom.Visible() == before)
        return;
    Redraw();
    if (PanelShown && !Panel->HasCursors())
        Panel->Refresh(); // the statistics of the visible span
    const int x = MouseX;
    Readout = SIZE_MAX; // the same sample may now stand elsewhere
    if (x >= 0)
        SetReadoutAt(x);
    update();
}
