/*
 * Turns a recording into a finished chart on a canvas. Draw first stores the plot rectangle and
 * the time range in the inherited mapping, since the grid, the data line, the traces and both axes
 * read their positions from it. It then paints from back to front: white ground, frame and grid,
 * data line, traces, axes. DrawGrid and the axis methods therefore need a mapping that Draw has
 * already set.
 */
#include "recordings/ChartPainter.h"

#include "recordings/ChartLine.h"
#include "recordings/ChartTraces.h"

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

} // namespace

// Margins are in pixels. The time labels end 47 pixels below the axis position (tick 8 plus 39),
// so the bottom margin of 80 holds them.
TChartPainter::TChartPainter() : MarginLeft(80), MarginRight(20), MarginTop(20), MarginBottom(80) {
    ValueMin = 0.0;
    ValueMax = 10.0;
}

void TChartPainter::Draw(QPainter& canvas, int32_t width, int32_t height,
                         const std::vector<TFSData>& records) {
    TChartIndex index;
    index.Build(records);
    Draw(canvas, width, height, records, index);
}

void TChartPainter::Draw(QPainter& canvas, int32_t width, int32_t height,
                         const std::vector<TFSData>& records, const TChartIndex& index,
                         const TTimeSpan* visible, const TChartStats* stats) {
    // TraceColumns below dereferences the statistics, so without them no traces are drawn and no
    // room is kept for them.
    const uint8_t traces = stats ? Traces : 0;
    AxisShift = TTraceRows::Band(traces);
    PlotLeft = MarginLeft;
    // With height 500, the default margins and no shift, the bottom is 420 and the plot height
    // 400. A shift of 30 makes them 390 and 370, so the top stays at 20 and the plot gives up room
    // only from below.
    PlotBottom = height - MarginBottom - AxisShift;
    PlotWidth = width - MarginLeft - MarginRight;
    PlotHeight = height - MarginTop - MarginBottom - AxisShift;

    TimeMin = visible ? visible->Min : index.TimeMin();
    TimeMax = visible ? visible->Max : index.TimeMax();

    const int labelWidth = canvas.fontMetrics().horizontalAdvance(QLatin1String(WidestTimeLabel));
    // ChooseTimeStep returns an index into TimeSteps. Grid and axis get the same step, which keeps
    // the ticks on the grid lines.
    const double timeStep = TimeSteps[ChooseTimeStep(PlotWidth, labelWidth, TimeMin, TimeMax)];

    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setPen(LinePen(Qt::white, 1));
    canvas.setBrush(Qt::white);
    canvas.fillRect(0, 0, width, height, Qt::white);

    const double valueStep = ChooseValueStep(ValueMin, ValueMax);
    DrawGrid(canvas, timeStep, valueStep);

    QPen pen(QColor(0, 0, 255));
    pen.setWidth(1);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::SquareCap);
    canvas.setPen(pen);
    // A zoomed line reaches past the visible times or values; the margins stay clear of it. On
    // the whole AIN axis values outside it still show beyond the frame.
    const bool valueZoomed = TValueSpan{ValueMin, ValueMax} != TValueZoom::Whole;
    const bool clip = visible || valueZoomed;
    if (clip) {
        const int top = PlotBottom - PlotHeight;
        canvas.save();
        // Only a zoomed direction is limited; the other spans the whole canvas. The extra pixel
        // keeps the last column: left 80 and width 700 give columns 80 to 780. A canvas smaller
        // than its margins would give a negative size, hence the zero. A clip set by the caller is
        // narrowed, not replaced, and comes back with restore().
        canvas.setClipRect(QRect(visible ? PlotLeft : 0, valueZoomed ? top : 0,
                                 visible ? std::max(PlotWidth + 1, 0) : width,
                                 valueZoomed ? std::max(PlotHeight + 1, 0) : height),
                           canvas.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    DrawDataLine(canvas, Mapping(), records, index, Reduce, visible != nullptr);
    if (clip)
        canvas.restore();
    // After restore(), because the rows lie below the plot, where the clip of a value zoom would
    // cut them off.
    if (traces)
        DrawTraces(canvas, Mapping(), TraceTop(), traces,
                   TraceColumns(Mapping(), records, index, *stats, traces, Reduce));

    DrawTimeAxis(canvas, timeStep);
    DrawValueAxis(canvas, valueStep);
}

int TChartPainter::TraceTop() const {
    return PlotBottom + TTraceRows::Gap;
}

void TChartPainter::DrawGrid(QPainter& canvas, double timeStep, double valueStep) {
    const TChartMapping& map = Mapping();
    const int top = PlotBottom - PlotHeight;

    // One pixel outside the plot area on every side.
    canvas.setPen(LinePen(Qt::black, 1));
    // The far edges are stroked at x + width and y + height: left 80 and width 700 put the sides
    // at 79 and 780.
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

void TChartPainter::DrawTimeAxis(QPainter& canvas, double timeStep) {
    const TChartMapping& map = Mapping();
    canvas.setPen(LinePen(Qt::black, 2));
    const int bottom = PlotBottom + AxisShift;
    canvas.drawLine(PlotLeft - 1, bottom + 2, PlotLeft + PlotWidth, bottom + 2);

    canvas.setPen(LinePen(Qt::black, 1));
    const int tick = 8;
    // Half the widest label, so a box centred on the tick holds any time. A width of 75 gives 38,
    // and the box runs from x - 38 to x + 37; both corners belong to a QRect, hence the - 1 below.
    const int half = canvas.fontMetrics().horizontalAdvance(QLatin1String(WidestTimeLabel)) / 2 + 1;
    for (const double t : GridTimes(TimeMin, TimeMax, timeStep)) {
        const int x = map.TimeToX(t);
        canvas.drawLine(x, bottom + 2, x, bottom + tick + 2);
        const QRect label(QPoint(x - half, bottom + tick + 7),
                          QPoint(x + half - 1, bottom + tick + 40 - 1));
        canvas.drawText(label, Qt::AlignLeft | Qt::AlignTop,
                        QString::fromLatin1(TimeLabel(t).c_str()));
    }
}

void TChartPainter::DrawValueAxis(QPainter& canvas, double valueStep) {
    const TChartMapping& map = Mapping();
    canvas.setPen(LinePen(Qt::black, 2));
    canvas.drawLine(PlotLeft - 1, PlotBottom - PlotHeight - 1, PlotLeft - 1,
                    PlotBottom + AxisShift + 2);

    canvas.setPen(LinePen(Qt::black, 1));
    const int tick = 8;
    const int half = canvas.fontMetrics().height() / 2 + 1;
    for (const double v : GridValues(ValueMin, ValueMax, valueStep)) {
        const int y = map.ValueToY(v);
        canvas.drawLine(PlotLeft - tick, y, PlotLeft, y);
        // Right-aligned, so the numbers end just before their ticks: with a left margin of 80 the
        // box runs from 1 to 66.
        const QRect label(QPoint(1, y - half), QPoint(PlotLeft - tick - 5 - 1, y + half - 1));
        canvas.drawText(label, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine,
                        QString::fromLatin1(ValueLabel(v).c_str()));
    }
}
