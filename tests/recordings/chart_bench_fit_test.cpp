// The bench in a narrow window: every control whole and inside the panel at 800 px, wrapping as
// needed; and a cursor out of the visible span shown by an arrow at the plot's edge, which a
// click through the window system brings back into view, keeping the zoom.

#include "Samples.h"

#include "recordings/ChartBench.h"
#include "recordings/ChartPage.h"
#include "recordings/ChartView.h"
#include "recordings/CursorArrow.h"
#include "recordings/uDataSet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

namespace {

// Builds a shown window on its chart page with 1000 samples 0.1 s apart, 99.9 s in all. The values
// climb from 0.0 to 9.9 and start again every 100 samples. Pending events are handled before it
// returns, so callers find the page laid out.
std::unique_ptr<TfDataSet> Window(int width) {
    auto window = std::make_unique<TfDataSet>();
    std::vector<TFSData> records;
    for (int i = 0; i < 1000; ++i)
        records.push_back(Sample(StampAfterMidnight(i * 10), static_cast<float>(i % 100) / 10));
    window->SetRecords(std::move(records));
    window->resize(width, 600);
    window->show();
    window->SetItemCount(1000);
    window->PageControl1->setCurrentWidget(window->tsChart);
    QApplication::processEvents();
    return window;
}

// The cast is unchecked: it relies on the window creating its chart tab as a TChartPage.
TChartPage& Page(TfDataSet& window) {
    return *static_cast<TChartPage*>(window.tsChart);
}

// A mapping made by hand, so the arrow geometry can be tested without a window: the plot runs from
// column 60 to 560 and from row 100 (400 - 300) to 400.
TChartMapping Plot() {
    TChartMapping map;
    map.PlotLeft = 60;
    map.PlotBottom = 400;
    map.PlotWidth = 500;
    map.PlotHeight = 300;
    return map;
}

} // namespace

TEST(CursorArrowTest, TheSideFollowsTheColumnAndTheEdgesCountAsInView) {
    const TChartMapping map = Plot();
    // Both edge columns, 60 and 560, count as inside; one pixel further, 59 or 561, is out. The
    // far values stand for cursors well away from the view.
    const struct {
        int X, Side;
    } cases[] = {{-5000, -1}, {59, -1}, {60, 0}, {300, 0}, {560, 0}, {561, 1}, {PixelLimit, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(CursorSide(map, c.X), c.Side) << c.X;
}

TEST(CursorArrowTest, TheArrowsSitInsideThePlotAtTheirEdgeAndAreHitWhereDrawn) {
    const TChartMapping map = Plot();
    // The same plot as a rectangle. QRect's right() is left + width - 1, here 559, so a box that
    // fits in it also stays clear of the edge column 560.
    const QRect plot(60, 100, 500, 300);
    // Side 0 means the cursor is in view, and then there is no box to draw or hit.
    EXPECT_TRUE(CursorArrowBox(map, 0, 0).isEmpty());
    for (const int side : {-1, 1})
        for (const int which : {0, 1}) {
            const QRect box = CursorArrowBox(map, side, which);
            EXPECT_TRUE(plot.contains(box)) << side << which;
            // The gap to the plot's edge is measured on the arrow's own side and must stay under 4
            // px.
            EXPECT_LT(side < 0 ? box.left() - plot.left() : plot.right() - box.right(), 4);
            const QPolygon shape = CursorArrowShape(box, side);
            EXPECT_TRUE(box.contains(shape.boundingRect()));
            // The tip points out of the plot: the one corner at the outer edge, at mid height.
            const int outer = side < 0 ? box.left() : box.right();
            int tips = 0;
            // Two corners at the outer edge would make a flat side there, an arrow pointing
            // inwards; exactly one makes a tip.
            for (const QPoint& p : shape)
                if (p.x() == outer) {
                    ++tips;
                    EXPECT_EQ(p.y(), box.top() + box.height() / 2);
                }
            EXPECT_EQ(tips, 1) << side;
        }
    // A's and B's arrows on one side do not overlap, so each click means one cursor.
    EXPECT_FALSE(CursorArrowBox(map, 1, 0).intersects(CursorArrowBox(map, 1, 1)));
    // A is off to the left and B to the right, so only A's left box and B's right box respond. A's
    // right box gives -1 although it has a place of its own, because no arrow is drawn there.
    const int sides[2] = {-1, 1};
    EXPECT_EQ(CursorArrowAt(map, sides, CursorArrowBox(map, -1, 0).center()), 0);
    EXPECT_EQ(CursorArrowAt(map, sides, CursorArrowBox(map, 1, 1).center()), 1);
    EXPECT_EQ(CursorArrowAt(map, sides, CursorArrowBox(map, 1, 0).center()), -1);
    EXPECT_EQ(CursorArrowAt(map, sides, QPoint(300, 250)), -1);
    // With both cursors in view even a click on an arrow's usual place hits nothing.
    const int none[2] = {0, 0};
    EXPECT_EQ(CursorArrowAt(map, none, CursorArrowBox(map, -1, 0).center()), -1);
}

class BenchWidthTest : public testing::TestWithParam<int> {};

// Runs once for each window width of the instantiation below.
TEST_P(BenchWidthTest, EveryControlIsWholeAndInsideThePanel) {
    auto window = Window(GetParam());
    TChartPage& page = Page(*window);
    page.OpenBench(true);
    QApplication::processEvents();
    TChartBenchPanel& panel = page.Bench();
    EXPECT_EQ(panel.width(), page.width());
    EXPECT_LE(panel.geometry().bottom(), page.rect().bottom());
    std::vector<QWidget*> controls;
    // Everything but the three read-out lines, which are text rather than controls.
    const QStringList readouts = {"Kurzory", "Statistika", "Digitální měření"};
    // Direct children only: the inner parts of a combo or spin box would overlap their own parent
    // and fail the pair check below.
    for (QWidget* w : panel.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible() && !readouts.contains(w->accessibleName()))
            controls.push_back(w);
    // Guards the loop: if the filter let few or no widgets through, the checks below would pass
    // without proving much.
    ASSERT_GE(controls.size(), 15u);
    for (QWidget* w : controls) {
        const QString name = w->accessibleName().isEmpty() ? w->objectName() : w->accessibleName();
        EXPECT_TRUE(panel.rect().contains(w->geometry())) << name.toStdString();
        // A control smaller than its size hint may have its text cut off, even if it lies wholly
        // inside the panel.
        EXPECT_GE(w->width(), w->sizeHint().width()) << name.toStdString();
        EXPECT_GE(w->height(), w->sizeHint().height()) << name.toStdString();
        for (QWidget* other : controls)
            EXPECT_TRUE(other == w || !w->geometry().intersects(other->geometry()))
                << name.toStdString() << " / " << other->accessibleName().toStdString();
    }
    // The chart gives the panel the room it takes.
    EXPECT_EQ(page.ChartArea().height(), panel.y());
}

INSTANTIATE_TEST_SUITE_P(Widths, BenchWidthTest, testing::Values(800, 1000, 1400));

// Both windows have the same height and the same samples, so a taller panel in the narrow one can
// only come from the width.
TEST(BenchWidthTest, ANarrowWindowWrapsTheControlsOntoMoreRows) {
    auto wide = Window(1400);
    auto narrow = Window(800);
    Page(*wide).OpenBench(true);
    Page(*narrow).OpenBench(true);
    QApplication::processEvents();
    EXPECT_GT(Page(*narrow).Bench().height(), Page(*wide).Bench().height());
}

TEST(CursorArrowTest, AnArrowShowsExactlyWhileACursorIsOutOfViewAndAClickBringsItBack) {
    auto window = Window(1000);
    TChartPage& page = Page(*window);
    TChartView& view = page.View();
    page.Bench().SetCursor(0, 100);
    page.Bench().SetCursor(1, 900);
    QApplication::processEvents();
    EXPECT_EQ(page.CursorOutside(0), 0);
    EXPECT_EQ(page.CursorOutside(1), 0);
    // Taken while the whole recording shows, to find where the arrows would be if they were
    // wrongly drawn.
    const TChartMapping whole = view.Chart.Mapping();
    const QImage inView = page.grab().toImage();
    for (const int side : {-1, 1})
        for (const int k : {0, 1}) {
            const QPoint at = CursorArrowBox(whole, side, k).center();
            EXPECT_NE(inView.pixelColor(at), CursorColour(k)) << side << k;
        }

    // Zoomed to the middle: A is off to the left, B to the right.
    view.ChartZoom.ZoomTo(view.SampleTime(400), view.SampleTime(600));
    // The zoom was set on the view directly, not by a key or the mouse on the page, so the page is
    // told to redraw before its positions are read.
    page.Redraw();
    QApplication::processEvents();
    // The rest clicks on these arrows, so it stops here if they are not on the expected sides.
    ASSERT_EQ(page.CursorOutside(0), -1);
    ASSERT_EQ(page.CursorOutside(1), 1);
    const TChartMapping map = view.Chart.Mapping();
    const QImage outside = page.grab().toImage();
    EXPECT_EQ(outside.pixelColor(CursorArrowBox(map, -1, 0).center()), CursorColour(0));
    EXPECT_EQ(outside.pixelColor(CursorArrowBox(map, 1, 1).center()), CursorColour(1));

    const double span = view.ChartZoom.Visible().Length();
    // The click below goes to the window, so the arrow's place is converted from page to window
    // coordinates.
    const QPoint arrow = page.mapTo(window.get(), CursorArrowBox(map, 1, 1).center());
    // Sent to the native window and not to the page: Qt itself finds the widget under the point,
    // so a widget lying over the arrow would take the click and the test would fail.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, arrow);
    QApplication::processEvents();
    EXPECT_EQ(page.CursorOutside(1), 0);
    EXPECT_GE(page.CursorX(1), 0);
    // The view still spans about 200 samples while the cursors are 800 apart, so bringing B in
    // leaves A outside.
    EXPECT_EQ(page.CursorOutside(0), -1);
    EXPECT_TRUE(view.ChartZoom.Zoomed());
    // Moving the view recomputes both ends in floating point, so the length is compared with a
    // relative tolerance.
    EXPECT_NEAR(view.ChartZoom.Visible().Length(), span, span * 1e-9);
    // The click moved the view and nothing else: the cursors stay on their samples.
    EXPECT_EQ(page.Bench().Cursor(0), 100u);
    EXPECT_EQ(page.Bench().Cursor(1), 900u);

    // The mapping is read again because the first click moved the view.
    const QPoint left =
        page.mapTo(window.get(), CursorArrowBox(view.Chart.Mapping(), -1, 0).center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, left);
    QApplication::processEvents();
    EXPECT_EQ(page.CursorOutside(0), 0);
    // The reverse of the first click: A comes into view and B leaves it.
    EXPECT_EQ(page.CursorOutside(1), 1);
}
