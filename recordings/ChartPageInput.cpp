// The "Graf" page's gestures: the wheel, the mouse, the keys and the context menu.
#include "recordings/ChartBench.h"
#include "recordings/ChartPage.h"
#include "recordings/ChartRenderer.h"
#include "recordings/CursorArrow.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QRubberBand>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

void TChartPage::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    const TChartMapping& map = Data.Chart.Mapping();
    if (event->modifiers() & Qt::ControlModifier) {
        // Held to the plot so that the value kept in place by the zoom lies on the shown axis,
        // even with the mouse over a margin.
        const double y = std::clamp<double>(event->position().y(), map.PlotBottom - map.PlotHeight,
                                            map.PlotBottom);
        const TValueSpan before = Data.ValueZoom.Visible();
        // A notch is 120 units, so two notches in one event give 0.8 * 0.8 = 0.64 of the span and
        // one notch back gives 1 / 0.8 = 1.25. Finer devices send fractions of a notch.
        Data.ValueZoom.ZoomAbout(ValueAt(y), std::pow(WheelZoom, delta / 120.0));
        event->accept();
        ValueZoomChanged(before);
        return;
    }
    const double x =
        std::clamp<double>(event->position().x(), map.PlotLeft, map.PlotLeft + map.PlotWidth);
    const TTimeSpan before = Data.ChartZoom.Visible();
    const bool wasZoomed = Data.ChartZoom.Zoomed();
    Data.ChartZoom.ZoomAbout(TimeAt(x), std::pow(WheelZoom, delta / 120.0));
    event->accept();
    ZoomChanged(before, wasZoomed);
}

// Decides what a press starts, the first match winning: an arrow of a cursor out of view, panning,
// the AIN band, a cursor, a level, and last the time band. The choice is left in Drag for
// mouseMoveEvent and mouseReleaseEvent to act on.
void TChartPage::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const int x = static_cast<int>(event->position().x());
    // Presses with Shift or Ctrl skip the arrows, so a pan or an AIN band can start on top of one.
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
        const int sides[2] = {CursorOutside(0), CursorOutside(1)};
        const int arrow = CursorArrowAt(Data.Chart.Mapping(), sides, event->position().toPoint());
        if (arrow >= 0) {
            BringCursorIntoView(arrow);
            event->accept();
            return;
        }
    }
    const bool pan =
        event->button() == Qt::MiddleButton ||
        (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
    const bool values =
        !pan && event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier);
    const int grip = pan || values || event->button() != Qt::LeftButton ? -1 : CursorNear(x);
    // A cursor is asked for first, so where its line crosses a level the cursor is taken.
    const int level = pan || values || grip >= 0 || event->button() != Qt::LeftButton
                          ? -1
                          : LevelNear(x, static_cast<int>(event->position().y()));
    if (values) {
        Drag = TDrag::ValueBand;
    } else if (level >= 0) {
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
    } else if (event->button() == Qt::LeftButton && Data.ChartZoom.CanZoom()) {
        Drag = TDrag::Band;
    } else {
        // Other buttons, and a recording that cannot be zoomed, leave Drag alone and go to the
        // base class.
        QWidget::mousePressEvent(event);
        return;
    }
    DragStartX = DragLastX = x;
    DragStartY = static_cast<int>(event->position().y());
    event->accept();
}

void TChartPage::mouseMoveEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x());
    const TChartMapping& map = Data.Chart.Mapping();
    if (Drag == TDrag::Pan && map.PlotWidth > 0) {
        const TTimeSpan before = Data.ChartZoom.Visible();
        // The minus makes the chart follow the hand: 72 pixels to the right on a plot 720 wide
        // showing 100 pans by -10. Each move counts from the last one, not from the start.
        Data.ChartZoom.Pan(-(x - DragLastX) * before.Length() / map.PlotWidth);
        DragLastX = x;
        if (Data.ChartZoom.Visible() != before) {
            // Set before ZoomChanged, which reads out at MouseX. A pan stopped by the recording's
            // end does not get here and goes on to the plain readout below.
            MouseX = x;
            ZoomChanged(before, true);
            return;
        }
    } else if (Drag == TDrag::Level && map.PlotHeight > 0) {
        // To the hundredth, as the level's box shows it; the statistics follow on release.
        const double y = std::clamp<double>(event->position().y(), map.PlotBottom - map.PlotHeight,
                                            map.PlotBottom);
        // Pixels count down from the top, so the distance is taken from the bottom: 100 pixels up
        // a plot 300 high showing 0 to 10 is 3.333, rounded to 3.33.
        const double value =
            std::round((map.ValueMin +
                        (map.PlotBottom - y) * (map.ValueMax - map.ValueMin) / map.PlotHeight) *
                       100) /
            100;
        Panel->SetLevels(DraggedLevel == 0 ? value : Panel->HighLevel(),
                         DraggedLevel == 1 ? value : Panel->LowLevel(), false);
    } else if (Drag == TDrag::Cursor && map.PlotWidth > 0 && map.TimeMax > map.TimeMin) {
        const int at = std::clamp(x, map.PlotLeft, map.PlotLeft + map.PlotWidth);
        const size_t sample = Data.NearestSample(TimeAt(at + 0.5));
        if (sample != SIZE_MAX && sample != Panel->Cursor(DraggedCursor))
            Panel->SetCursor(DraggedCursor, sample);
    } else if (Drag == TDrag::ValueBand) {
        const int y = static_cast<int>(event->position().y());
        if (std::abs(y - DragStartY) >= MinBand) {
            Band->setGeometry(QRect(QPoint(map.PlotLeft, std::min(y, DragStartY)),
                                    QPoint(map.PlotLeft + map.PlotWidth, std::max(y, DragStartY))));
            Band->show();
        }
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
    const TChartIndex* index = Data.ChartIndexReady() ? &Data.ChartIndex() : nullptr;
    if (index && (index->Disordered() || index->StretchStarts().size() > SlowReadout)) {
        MouseX = x;
        // Starting a running timer begins it anew, and MouseX already holds the latest column.
        ReadoutTimer->start();
        return;
    }
    SetReadoutAt(x);
}

void TChartPage::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared before anything else, so that whatever the rest sets off finds no drag under way.
    const TDrag drag = Drag;
    Drag = TDrag::None;
    unsetCursor();
    Band->hide();
    // The drag passed false to SetLevels, leaving the statistics to be brought up to date here.
    if (drag == TDrag::Level)
        Panel->Refresh();
    if (drag == TDrag::ValueBand) {
        const int y = static_cast<int>(event->position().y());
        const TChartMapping& map = Data.Chart.Mapping();
        const int top =
            std::clamp(std::min(y, DragStartY), map.PlotBottom - map.PlotHeight, map.PlotBottom);
        const int bottom =
            std::clamp(std::max(y, DragStartY), map.PlotBottom - map.PlotHeight, map.PlotBottom);
        // Measured after clamping: a band drawn wholly above the plot has both ends on its top
        // edge, a height of 0, and zooms nothing.
        if (bottom - top >= MinBand) {
            const TValueSpan before = Data.ValueZoom.Visible();
            // y grows downwards, so the bottom pixel gives the lower value.
            Data.ValueZoom.ZoomTo(ValueAt(bottom), ValueAt(top));
            ValueZoomChanged(before);
        }
    }
    if (drag == TDrag::Band) {
        const int x = static_cast<int>(event->position().x());
        if (std::abs(x - DragStartX) >= MinBand) {
            const TChartMapping& map = Data.Chart.Mapping();
            const int left =
                std::clamp(std::min(x, DragStartX), map.PlotLeft, map.PlotLeft + map.PlotWidth);
            const int right =
                std::clamp(std::max(x, DragStartX), map.PlotLeft, map.PlotLeft + map.PlotWidth);
            // A drag inside one margin passes the length test, but both ends clamp to the same
            // column; an empty span must not reach ZoomTo.
            if (right > left) {
                const TTimeSpan before = Data.ChartZoom.Visible();
                const bool wasZoomed = Data.ChartZoom.Zoomed();
                Data.ChartZoom.ZoomTo(TimeAt(left), TimeAt(right));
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
    // Qt sends the double click in place of the second press, and a release still follows; with
    // Drag at None that release only tidies up.
    Drag = TDrag::None;
    Band->hide();
    const TTimeSpan before = Data.ChartZoom.Visible();
    const bool wasZoomed = Data.ChartZoom.Zoomed();
    // Only the time span is reset; the AIN axis keeps its zoom, unlike with Home.
    Data.ChartZoom.Reset();
    ZoomChanged(before, wasZoomed);
}

// Two passes over the key: the first serves the cursors and lets the arrows fall through when none
// is placed, the second zooms and pans the view. A key that neither knows goes to the base class.
void TChartPage::keyPressEvent(QKeyEvent* event) {
    TChartZoom& zoom = Data.ChartZoom;
    const TTimeSpan visible = zoom.Visible();
    const bool wasZoomed = zoom.Zoomed();
    const double middle = visible.Min / 2 + visible.Max / 2;
    const bool cursors = Panel->HasCursors();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_1:
    case Qt::Key_2:
        // MouseX is -1 with the mouse off the page, which places the cursor in the middle of the
        // plot.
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
    // Any modifier but the keypad's leaves the key to others, so Ctrl+F does not fit the axis.
    if (event->key() == Qt::Key_F && !(event->modifiers() & ~Qt::KeypadModifier)) {
        FitValues();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Home) {
        // Home shows the whole recording on the whole AIN axis.
        const TValueSpan values = Data.ValueZoom.Visible();
        Data.ValueZoom.Reset();
        zoom.Reset();
        event->accept();
        // ZoomChanged returns early when the time zoom is unchanged, so a change of the AIN axis
        // alone needs the other call. When both changed, one drawing shows both.
        if (zoom.Zoomed() == wasZoomed && zoom.Visible() == visible)
            ValueZoomChanged(values);
        else
            ZoomChanged(visible, wasZoomed);
        return;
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
    // Ticked before the signal is connected, so that showing the present state does not call
    // OpenBench.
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
        // With shown at 0x05, inputs 0 and 2 are ticked: 5 >> 2 is 1, and 1 & 1 is 1.
        input->setChecked(shown >> k & 1);
        connect(input, &QAction::toggled, this, [this, k](bool on) {
            const uint8_t bit = static_cast<uint8_t>(1u << k);
            // The mask is read afresh: from 0x05, ticking input 1 gives 0x07 and unticking input 0
            // gives 0x04.
            Panel->SetTraces(on ? Panel->Traces() | bit : Panel->Traces() & ~bit);
        });
    }
    menu.addSeparator();
    // A menu opened by key has no mouse position, so the last MouseX serves. The lambdas copy x,
    // because moving onto the menu can set MouseX to -1 before an entry is chosen.
    const int x = event->reason() == QContextMenuEvent::Mouse ? event->pos().x() : MouseX;
    connect(menu.addAction(QStringLiteral("Kurzor &A sem\t1")), &QAction::triggered, this,
            [this, x] { PlaceCursorAt(0, x); });
    connect(menu.addAction(QStringLiteral("Kurzor &B sem\t2")), &QAction::triggered, this,
            [this, x] { PlaceCursorAt(1, x); });
    QAction* remove = menu.addAction(QStringLiteral("&Odstranit kurzory\tEsc"));
    remove->setEnabled(Panel->HasCursors());
    connect(remove, &QAction::triggered, this, [this] { Panel->RemoveCursors(); });
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("&Přizpůsobit\tF")), &QAction::triggered, this,
            [this] { FitValues(); });
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("&Kopírovat graf")), &QAction::triggered, this,
            [this] { Panel->CopyPicture(); });
    connect(menu.addAction(QStringLiteral("&Uložit graf…")), &QAction::triggered, this,
            [this] { Panel->SaveAs(); });
    // Runs until the menu closes, so the menu may live on the stack.
    menu.exec(event->globalPos());
}
