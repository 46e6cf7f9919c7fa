#include "recordings/ChartPainter.h"

#include <QFontMetrics>
#include <QLine>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* WidestTimeLabel = "23:59:59.999";

// Lines drawn the way the instrument's old charts were: the end pixel excluded, so a grid line
// stops short of the frame.
QPen LinePen(const QColor& color, int width, Qt::PenStyle style = Qt::SolidLine) {
    QPen pen(color);
    pen.setWidth(width);
    pen.setCosmetic(width == 1);
    pen.setStyle(style);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// The data line goes out as separate one-pixel segments with both end pixels included. The
// raster engine strokes each such segment from its two end points alone (a polyline would carry
// drop-out corrections from one segment to the next), so the pixels of the line are the union of
// the pixels of its segments, and a column's run of vertical segments can be replaced by fewer
// segments covering the same span.
class TSegmentStroker {
public:
    explicit TSegmentStroker(QPainter& canvas) : Canvas(canvas) { Lines.reserve(Batch); }
    ~TSegmentStroker() { Flush(); }

    void Point(QPoint point) {
        if (Points > 0)
            Lines.emplace_back(Last, point);
        if (Lines.size() == Batch)
            Flush();
        Last = point;
        ++Points;
    }

    // Ends the current piece of line; a piece of one point shows as a dot.
    void Break() {
        if (Points == 1) {
            Flush();
            Canvas.drawPoint(Last);
        }
        Points = 0;
    }

    void Flush() {
        if (!Lines.empty())
            Canvas.drawLines(Lines.data(), static_cast<int>(Lines.size()));
        Lines.clear();
    }

private:
    static constexpr size_t Batch = 4096;
    QPainter& Canvas;
    std::vector<QLine> Lines;
    QPoint Last;
    size_t Points = 0;
};

// Consecutive points that share one pixel column: only the first, the last, the lowest and the
// highest of them shape the picture, since the vertical segments between them cover exactly the
// span from the lowest to the highest.
struct TColumnRun {
    int X = 0;
    int FirstY = 0, LastY = 0, MinY = 0, MaxY = 0;
    size_t MinAt = 0, MaxAt = 0, LastAt = 0;

    void Start(int x, int y) {
        X = x;
        FirstY = LastY = MinY = MaxY = y;
        MinAt = MaxAt = LastAt = 0;
    }
    void Add(int y) {
        ++LastAt;
        LastY = y;
        if (y < MinY) {
            MinY = y;
            MinAt = LastAt;
        }
        if (y > MaxY) {
            MaxY = y;
            MaxAt = LastAt;
        }
    }
    // The kept points in their stored order, each once.
    void Emit(TSegmentStroker& stroker) const {
        stroker.Point({X, FirstY});
        const size_t earlierAt = std::min(MinAt, MaxAt), laterAt = std::max(MinAt, MaxAt);
        const int earlierY = MinAt < MaxAt ? MinY : MaxY, laterY = MinAt < MaxAt ? MaxY : MinY;
        if (earlierAt != 0 && earlierAt != LastAt)
            stroker.Point({X, earlierY});
        if (laterAt != 0 && laterAt != earlierAt && laterAt != LastAt)
            stroker.Point({X, laterY});
        if (LastAt != 0)
            stroker.Point({X, LastY});
    }
};

} // namespace

TChartPainter::TChartPainter()
    : MarginLeft(80), MarginRight(20), MarginTop(20), MarginBottom(80), ValueMin(0.0),
      ValueMax(10.0) {}

std::vector<TDateTime> TChartPainter::ConvertTimes(const std::vector<TFSData>& records) {
    std::vector<TDateTime> times;
    times.reserve(records.size());
    for (const TFSData& record : records)
        times.push_back(TimeStampToDateTime(record.Time));
    return times;
}

TChartMapping TChartPainter::Mapping() const {
    TChartMapping mapping;
    mapping.PlotLeft = PlotLeft;
    mapping.PlotBottom = PlotBottom;
    mapping.PlotWidth = PlotWidth;
    mapping.PlotHeight = PlotHeight;
    mapping.TimeMin = TimeMin;
    mapping.TimeMax = TimeMax;
    mapping.ValueMin = ValueMin;
    mapping.ValueMax = ValueMax;
    return mapping;
}

void TChartPainter::Draw(QPainter& canvas, int32_t width, int32_t height,
                         const std::vector<TFSData>& records) {
    const std::vector<TDateTime> times = ConvertTimes(records);
    Draw(canvas, width, height, records, times);
}

void TChartPainter::Draw(QPainter& canvas, int32_t width, int32_t height,
                         const std::vector<TFSData>& records, std::span<const TDateTime> times) {
    times = times.first(std::min(times.size(), records.size()));

    PlotLeft = MarginLeft;
    PlotBottom = height - MarginBottom;
    PlotWidth = width - MarginLeft - MarginRight;
    PlotHeight = height - MarginTop - MarginBottom;

    TimeMin = 1.7e300;
    TimeMax = -1.7e300;
    for (const TDateTime t : times) {
        if (!(t >= TimeMin))
            TimeMin = t;
        if (t > TimeMax)
            TimeMax = t;
    }

    const int labelWidth = canvas.fontMetrics().horizontalAdvance(QLatin1String(WidestTimeLabel));
    const double timeStep = TimeSteps[ChooseTimeStep(PlotWidth, labelWidth, TimeMin, TimeMax)];

    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setPen(LinePen(Qt::white, 1));
    canvas.setBrush(Qt::white);
    canvas.fillRect(0, 0, width, height, Qt::white);

    DrawGrid(canvas, timeStep, 1.0);
    DrawData(canvas, records, times);
    DrawTimeAxis(canvas, timeStep);
    DrawValueAxis(canvas, 1.0);
}

void TChartPainter::DrawGrid(QPainter& canvas, double timeStep, double valueStep) {
    const TChartMapping map = Mapping();
    const int top = PlotBottom - PlotHeight;

    // One pixel outside the plot area on every side.
    canvas.setPen(LinePen(Qt::black, 1));
    canvas.drawRect(QRect(PlotLeft - 1, top - 1, PlotWidth + 1, PlotHeight + 1));

    canvas.setPen(LinePen(QColor(192, 192, 192), 1, Qt::DotLine));
    for (const double v : GridValues(ValueMin, ValueMax, valueStep)) {
        const int y = map.ValueToY(v);
        canvas.drawLine(PlotLeft, y, PlotLeft + PlotWidth, y);
    }
    for (const double t : GridTimes(TimeMin, TimeMax, timeStep)) {
        const int x = map.TimeToX(t);
        canvas.drawLine(x, top, x, PlotBottom);
    }
}

void TChartPainter::DrawData(QPainter& canvas, const std::vector<TFSData>& records,
                             std::span<const TDateTime> times) {
    const TChartMapping map = Mapping();
    QPen pen(QColor(0, 0, 255));
    pen.setWidth(1);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::SquareCap);
    canvas.setPen(pen);

    TSegmentStroker stroker(canvas);
    TColumnRun run;
    bool inRun = false;
    for (size_t i = 0; i < times.size(); ++i) {
        const float value = records[i].AnalogIn;
        // A sample without a value breaks the line rather than pretending to a position.
        if (std::isnan(value)) {
            if (inRun)
                run.Emit(stroker);
            inRun = false;
            stroker.Break();
            continue;
        }
        const int x = map.TimeToX(times[i]);
        const int y = map.ValueToY(value);
        if (!Reduce) {
            stroker.Point({x, y});
            continue;
        }
        if (inRun && x == run.X) {
            run.Add(y);
            continue;
        }
        if (inRun)
            run.Emit(stroker);
        run.Start(x, y);
        inRun = true;
    }
    if (inRun)
        run.Emit(stroker);
    stroker.Break();
}

void TChartPainter::DrawTimeAxis(QPainter& canvas, double timeStep) {
    const TChartMapping map = Mapping();
    canvas.setPen(LinePen(Qt::black, 2));
    canvas.drawLine(PlotLeft - 1, PlotBottom + 2, PlotLeft + PlotWidth, PlotBottom + 2);

    canvas.setPen(LinePen(Qt::black, 1));
    const int tick = 8;
    const int half = canvas.fontMetrics().horizontalAdvance(QLatin1String(WidestTimeLabel)) / 2 + 1;
    for (const double t : GridTimes(TimeMin, TimeMax, timeStep)) {
        const int x = map.TimeToX(t);
        canvas.drawLine(x, PlotBottom + 2, x, PlotBottom + tick + 2);
        const QRect label(QPoint(x - half, PlotBottom + tick + 7),
                          QPoint(x + half - 1, PlotBottom + tick + 40 - 1));
        canvas.drawText(label, Qt::AlignLeft | Qt::AlignTop,
                        QString::fromLatin1(TimeLabel(t).c_str()));
    }
}

void TChartPainter::DrawValueAxis(QPainter& canvas, double valueStep) {
    const TChartMapping map = Mapping();
    canvas.setPen(LinePen(Qt::black, 2));
    canvas.drawLine(PlotLeft - 1, PlotBottom - PlotHeight - 1, PlotLeft - 1, PlotBottom + 2);

    canvas.setPen(LinePen(Qt::black, 1));
    const int tick = 8;
    const int half = canvas.fontMetrics().height() / 2 + 1;
    for (const double v : GridValues(ValueMin, ValueMax, valueStep)) {
        const int y = map.ValueToY(v);
        canvas.drawLine(PlotLeft - tick, y, PlotLeft, y);
        const QRect label(QPoint(1, y - half), QPoint(PlotLeft - tick - 5 - 1, y + half - 1));
        canvas.drawText(label, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine,
                        QString::fromLatin1(ValueLabel(v).c_str()));
    }
}
