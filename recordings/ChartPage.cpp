#include "recordings/ChartPage.h"

#include "recordings/ChartBench.h"
#include "recordings/ChartRenderer.h"
#include "recordings/DataSetModel.h"
#include "recordings/uDataSet.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// One notch of the wheel shows this share of the span; a key press zooms by a factor of two.
constexpr double WheelZoom = 0.8;
constexpr double KeyZoom = 0.5;
// An arrow key moves the view by this share of its span.
constexpr double KeyPan = 0.1;
// A shorter drag is a click, not a band.
constexpr int MinBand = 3;
// With more stretches of ordered time than this, a readout takes milliseconds.
constexpr size_t SlowReadout = 64;
// A press this close to a cursor takes it.
constexpr int CursorGrip = 4;

} // namespace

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

TChartPage::TChartPage(TfDataSet& owner) : Owner(owner) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    Band = new QRubberBand(QRubberBand::Rectangle, this);
    ReadoutTimer = new QTimer(this);
    ReadoutTimer->setSingleShot(true);
    ReadoutTimer->setInterval(0);
    connect(ReadoutTimer, &QTimer::timeout, this, [this] {
        if (MouseX >= 0)
            SetReadoutAt(MouseX);
    });
    Drawer = new TChartRenderer(owner, this);
    connect(Drawer, &TChartRenderer::Ready, this, [this] {
        const int x = MouseX;
        Readout = SIZE_MAX; // the same sample may now stand elsewhere
        if (x >= 0)
            SetReadoutAt(x);
        update();
    });
    Panel = new TChartBenchPanel(owner, this);
    Panel->hide();
    connect(Panel, &TChartBenchPanel::OverlayChanged, this, [this] { update(); });
    connect(Panel, &TChartBenchPanel::TracesChanged, this, [this] {
        Owner.Chart.Traces = Panel->Traces();
        if (isVisible())
            Owner.tsChartShow();
    });
}

QSize TChartPage::ChartArea() const {
    if (!PanelShown)
        return size();
    return QSize(width(), std::max(height() - Panel->sizeHint().height(), 0));
}

void TChartPage::LayOutBench() {
    if (!PanelShown)
        return;
    const int h = std::min(Panel->sizeHint().height(), height());
    Panel->setGeometry(0, height() - h, width(), h);
}

void TChartPage::OpenBench(bool open) {
    if (open == PanelShown)
        return;
    PanelShown = open;
    Panel->setVisible(open);
    LayOutBench();
    if (isVisible())
        Owner.tsChartShow();
    if (open)
        Panel->Refresh();
    update();
}

int TChartPage::CursorX(int which) const {
    const size_t sample = Panel->Cursor(which);
    const TChartMapping& map = Owner.Chart.Mapping();
    if (sample >= Owner.Records().size())
        return -1;
    const int x = map.TimeToX(Owner.SampleTime(sample));
    return x >= map.PlotLeft && x <= map.PlotLeft + map.PlotWidth ? x : -1;
}

int TChartPage::CursorNear(int x) const {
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
    const TChartMapping& map = Owner.Chart.Mapping();
    if (x < map.PlotLeft || x > map.PlotLeft + map.PlotWidth)
        return -1;
    const double levels[2] = {Panel->HighLevel(), Panel->LowLevel()};
    for (int k = 0; k < 2; ++k)
        if (!std::isnan(levels[k]) && std::abs(map.ValueToY(levels[k]) - y) <= CursorGrip / 2 + 1)
            return k;
    return -1;
}

void TChartPage::PlaceCursorAt(int which, int x) {
    if (Owner.Records().empty() || !Owner.ChartIndexReady())
        return;
    const TChartMapping& map = Owner.Chart.Mapping();
    if (x < map.PlotLeft || x > map.PlotLeft + map.PlotWidth)
        x = map.PlotLeft + map.PlotWidth / 2;
    const double time = map.TimeMax > map.TimeMin ? TimeAt(x + 0.5) : map.TimeMin;
    const size_t sample = Owner.NearestSample(time);
    if (sample == SIZE_MAX)
        return;
    OpenBench(true);
    Panel->SetCursor(which, sample);
}

void TChartPage::StepCursor(int direction, bool column) {
    const int which = Panel->ActiveCursor();
    const size_t current = Panel->Cursor(which);
    const size_t count = Owner.Records().size();
    if (current >= count)
        return;
    const auto step = [&] {
        if (direction < 0)
            return current == 0 ? current : current - 1;
        return current + 1 < count ? current + 1 : current;
    };
    size_t target = step();
    const TChartMapping& map = Owner.Chart.Mapping();
    if (column && map.TimeMax > map.TimeMin) {
        const int x = map.TimeToX(Owner.SampleTime(current)) + direction;
        const size_t nearest = Owner.NearestSample(TimeAt(x + 0.5));
        // Where samples stand further apart than a column, the next one is the next column's.
        if (nearest != SIZE_MAX && nearest != current)
            target = nearest;
    }
    Panel->SetCursor(which, target);
    // A cursor stepped out of a zoomed view takes the view along.
    TChartZoom& zoom = Owner.ChartZoom;
    const TTimeSpan visible = zoom.Visible();
    const double time = Owner.SampleTime(target);
    if (zoom.Zoomed() && (time < visible.Min || time > visible.Max)) {
        const double margin = visible.Length() * KeyPan;
        zoom.Pan(time < visible.Min ? time - visible.Min - margin : time - visible.Max + margin);
        ZoomChanged(visible, true);
    }
}

void TChartPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Owner.tsChartShow();
}

void TChartPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOutBench();
    if (isVisible())
        Owner.tsChartShow(); // the zoom is a time span, so the visible span stays
}

void TChartPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, Owner.iChart);
    const TChartMapping& map = Owner.Chart.Mapping();
    if (PanelShown || Panel->HasCursors())
        PaintBenchOverlay(painter, map, map.PlotBottom + Owner.Chart.AxisShift, Owner.Records(),
                          *Panel);
    if (Readout >= Owner.Records().size())
        return;
    const TFSData& sample = Owner.Records()[Readout];
    if (!std::isnan(sample.AnalogIn)) {
        const QPoint at(map.TimeToX(Owner.SampleTime(Readout)), map.ValueToY(sample.AnalogIn));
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
                     std::max(map.PlotBottom + Owner.Chart.AxisShift + 50, bottom - lineHeight - 4),
                     std::max(width() - map.PlotLeft - 4, 0), lineHeight);
    painter.fillRect(line, QColor(255, 255, 225));
    painter.setPen(Qt::black);
    painter.drawText(line.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, ReadoutString);
}

double TChartPage::TimeAt(double x) const {
    return Owner.Chart.Mapping().XToTime(x);
}

void TChartPage::SetReadoutAt(int x) {
    MouseX = x;
    const TChartMapping& map = Owner.Chart.Mapping();
    size_t sample = SIZE_MAX;
    // Only over a chart that has been drawn: a recording whose time stamps were refused has none.
    if (x >= map.PlotLeft && x <= map.PlotLeft + map.PlotWidth && !Owner.Records().empty() &&
        map.TimeMax >= map.TimeMin && Owner.ChartIndexReady()) {
        // The middle of the pixel column; a zero time range has its samples all at one time.
        const double time = map.TimeMax > map.TimeMin ? TimeAt(x + 0.5) : map.TimeMin;
        sample = Owner.NearestSample(time);
    }
    if (sample == Readout)
        return;
    Readout = sample;
    ReadoutString = sample == SIZE_MAX
                        ? QString()
                        : QString::fromStdString(ChartReadoutText(Owner.Records()[sample], sample));
    update();
}

void TChartPage::ZoomChanged(const TTimeSpan& before, bool wasZoomed) {
    // A gesture that changed nothing draws nothing again.
    if (Owner.ChartZoom.Zoomed() == wasZoomed && Owner.ChartZoom.Visible() == before)
        return;
    Owner.tsChartShow();
    if (PanelShown && !Panel->HasCursors())
        Panel->Refresh(); // the statistics of the visible span
    const int x = MouseX;
    Readout = SIZE_MAX; // the same sample may now stand elsewhere
    if (x >= 0)
        SetReadoutAt(x);
    update();
}

void TChartPage::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    const TChartMapping& map = Owner.Chart.Mapping();
    const double x =
        std::clamp<double>(event->position().x(), map.PlotLeft, map.PlotLeft + map.PlotWidth);
    const TTimeSpan before = Owner.ChartZoom.Visible();
    const bool wasZoomed = Owner.ChartZoom.Zoomed();
    Owner.ChartZoom.ZoomAbout(TimeAt(x), std::pow(WheelZoom, delta / 120.0));
    event->accept();
    ZoomChanged(before, wasZoomed);
}

void TChartPage::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const int x = static_cast<int>(event->position().x());
    const bool pan =
        event->button() == Qt::MiddleButton ||
        (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
    const int grip = pan || event->button() != Qt::LeftButton ? -1 : CursorNear(x);
    const int level = pan || grip >= 0 || event->button() != Qt::LeftButton
                          ? -1
                          : LevelNear(x, static_cast<int>(event->position().y()));
    if (level >= 0) {
        Drag = TDrag::Level;
        DraggedLevel = level;
        setCursor(Qt::SizeVerCursor);
    } else if (grip >= 0) {
        Drag = TDrag::Cursor;
        DraggedCursor = grip;
        Panel->SetActiveCursor(grip);
        setCursor(Qt::SizeHorCursor);
    } else if (pan) {
        Drag = TDrag::Pan;
        setCursor(Qt::ClosedHandCursor);
    } else if (event->button() == Qt::LeftButton && Owner.ChartZoom.CanZoom()) {
        Drag = TDrag::Band;
    } else {
        QWidget::mousePressEvent(event);
        return;
    }
    DragStartX = DragLastX = x;
    event->accept();
}

void TChartPage::mouseMoveEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x());
    const TChartMapping& map = Owner.Chart.Mapping();
    if (Drag == TDrag::Pan && map.PlotWidth > 0) {
        const TTimeSpan before = Owner.ChartZoom.Visible();
        Owner.ChartZoom.Pan(-(x - DragLastX) * before.Length() / map.PlotWidth);
        DragLastX = x;
        if (Owner.ChartZoom.Visible() != before) {
            MouseX = x;
            ZoomChanged(before, true);
            return;
        }
    } else if (Drag == TDrag::Level && map.PlotHeight > 0) {
        // To the hundredth, as the level's box shows it; the statistics follow on release.
        const double y = std::clamp<double>(event->position().y(), map.PlotBottom - map.PlotHeight,
                                            map.PlotBottom);
        const double value =
            std::round((map.ValueMin +
                        (map.PlotBottom - y) * (map.ValueMax - map.ValueMin) / map.PlotHeight) *
                       100) /
            100;
        Panel->SetLevels(DraggedLevel == 0 ? value : Panel->HighLevel(),
                         DraggedLevel == 1 ? value : Panel->LowLevel(), false);
    } else if (Drag == TDrag::Cursor && map.PlotWidth > 0 && map.TimeMax > map.TimeMin) {
        const int at = std::clamp(x, map.PlotLeft, map.PlotLeft + map.PlotWidth);
        const size_t sample = Owner.NearestSample(TimeAt(at + 0.5));
        if (sample != SIZE_MAX && sample != Panel->Cursor(DraggedCursor))
            Panel->SetCursor(DraggedCursor, sample);
    } else if (Drag == TDrag::Band) {
        DragLastX = x;
        const int top = map.PlotBottom - map.PlotHeight;
        if (std::abs(x - DragStartX) >= MinBand) {
            Band->setGeometry(QRect(QPoint(std::min(x, DragStartX), top),
                                    QPoint(std::max(x, DragStartX), map.PlotBottom)));
            Band->show();
        }
    }
    // Where finding the nearest sample is slow (time going back very often), only the last
    // position of a burst of moves is read out.
    const TChartIndex* index = Owner.ChartIndexReady() ? &Owner.ChartIndex() : nullptr;
    if (index && (index->Disordered() || index->StretchStarts().size() > SlowReadout)) {
        MouseX = x;
        ReadoutTimer->start();
        return;
    }
    SetReadoutAt(x);
}

void TChartPage::mouseReleaseEvent(QMouseEvent* event) {
    const TDrag drag = Drag;
    Drag = TDrag::None;
    unsetCursor();
    Band->hide();
    if (drag == TDrag::Level)
        Panel->Refresh();
    if (drag == TDrag::Band) {
        const int x = static_cast<int>(event->position().x());
        if (std::abs(x - DragStartX) >= MinBand) {
            const TChartMapping& map = Owner.Chart.Mapping();
            const int left =
                std::clamp(std::min(x, DragStartX), map.PlotLeft, map.PlotLeft + map.PlotWidth);
            const int right =
                std::clamp(std::max(x, DragStartX), map.PlotLeft, map.PlotLeft + map.PlotWidth);
            if (right > left) {
                const TTimeSpan before = Owner.ChartZoom.Visible();
                const bool wasZoomed = Owner.ChartZoom.Zoomed();
                Owner.ChartZoom.ZoomTo(TimeAt(left), TimeAt(right));
                ZoomChanged(before, wasZoomed);
            }
        }
    }
    event->accept();
}

void TChartPage::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    Drag = TDrag::None;
    Band->hide();
    const TTimeSpan before = Owner.ChartZoom.Visible();
    const bool wasZoomed = Owner.ChartZoom.Zoomed();
    Owner.ChartZoom.Reset();
    ZoomChanged(before, wasZoomed);
}

void TChartPage::keyPressEvent(QKeyEvent* event) {
    TChartZoom& zoom = Owner.ChartZoom;
    const TTimeSpan visible = zoom.Visible();
    const bool wasZoomed = zoom.Zoomed();
    const double middle = visible.Min / 2 + visible.Max / 2;
    const bool cursors = Panel->HasCursors();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_1:
    case Qt::Key_2:
        PlaceCursorAt(event->key() == Qt::Key_1 ? 0 : 1, MouseX);
        event->accept();
        return;
    case Qt::Key_Escape:
    case Qt::Key_Space:
        if (!cursors)
            break;
        if (event->key() == Qt::Key_Escape)
            Panel->RemoveCursors();
        else if (Panel->Cursor(1 - Panel->ActiveCursor()) != SIZE_MAX)
            Panel->SetActiveCursor(1 - Panel->ActiveCursor());
        update();
        event->accept();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (!cursors)
            break;
        StepCursor(event->key() == Qt::Key_Left ? -1 : 1, shift);
        event->accept();
        return;
    default:
        break;
    }
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoom.ZoomAbout(middle, KeyZoom);
        break;
    case Qt::Key_Minus:
        zoom.ZoomAbout(middle, 1 / KeyZoom);
        break;
    case Qt::Key_Left:
        zoom.Pan(-visible.Length() * KeyPan);
        break;
    case Qt::Key_Right:
        zoom.Pan(visible.Length() * KeyPan);
        break;
    case Qt::Key_Home:
        zoom.Reset();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    ZoomChanged(visible, wasZoomed);
}

void TChartPage::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    MouseX = -1;
    ReadoutTimer->stop();
    if (Readout != SIZE_MAX) {
        Readout = SIZE_MAX;
        ReadoutString.clear();
        update();
    }
}

void TChartPage::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* bench = menu.addAction(QStringLiteral("&Měřicí panel"));
    bench->setCheckable(true);
    bench->setChecked(PanelShown);
    connect(bench, &QAction::toggled, this, [this](bool on) { OpenBench(on); });
    QMenu* traces = menu.addMenu(QStringLiteral("&Logické vstupy"));
    const uint8_t shown = Panel->Traces();
    connect(traces->addAction(QStringLiteral("&Všechny")), &QAction::triggered, this,
            [this] { Panel->SetTraces(0xFF); });
    connect(traces->addAction(QStringLiteral("Žá&dné")), &QAction::triggered, this,
            [this] { Panel->SetTraces(0); });
    traces->addSeparator();
    for (int k = 0; k < DigitalInputs; ++k) {
        QAction* input = traces->addAction(QStringLiteral("DIN&%1").arg(k));
        input->setCheckable(true);
        input->setChecked(shown >> k & 1);
        connect(input, &QAction::toggled, this, [this, k](bool on) {
            const uint8_t bit = static_cast<uint8_t>(1u << k);
            Panel->SetTraces(on ? Panel->Traces() | bit : Panel->Traces() & ~bit);
        });
    }
    menu.addSeparator();
    const int x = event->reason() == QContextMenuEvent::Mouse ? event->pos().x() : MouseX;
    connect(menu.addAction(QStringLiteral("Kurzor &A sem\t1")), &QAction::triggered, this,
            [this, x] { PlaceCursorAt(0, x); });
    connect(menu.addAction(QStringLiteral("Kurzor &B sem\t2")), &QAction::triggered, this,
            [this, x] { PlaceCursorAt(1, x); });
    QAction* remove = menu.addAction(QStringLiteral("&Odstranit kurzory\tEsc"));
    remove->setEnabled(Panel->HasCursors());
    connect(remove, &QAction::triggered, this, [this] { Panel->RemoveCursors(); });
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("&Kopírovat graf")), &QAction::triggered, this,
            [this] { Panel->CopyPicture(); });
    connect(menu.addAction(QStringLiteral("&Uložit graf…")), &QAction::triggered, this,
            [this] { Panel->SaveAs(); });
    menu.exec(event->globalPos());
}
