// The AIN axis: the choice of its grid step, its grid values and labels, its zoom and fit as pure
// functions, the painter at a zoomed axis, and the dataset window's Ctrl+wheel, Ctrl+drag, F and
// Home sent through the window system.

#include "Samples.h"

#include "recordings/ChartGeometry.h"
#include "recordings/ChartPage.h"
#include "recordings/ChartPainter.h"
#include "recordings/ReportView.h"
#include "recordings/uDataSet.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks the chart's vertical value axis at three levels, each resting on the one before. Tables
// of named cases drive the free functions and the zoom object without a window; a painter then
// draws into an image whose pixels are counted; last, a shown window receives keys, wheel and
// mouse events at its native handle. The window tests read the page's mapping to turn values into
// rows, send a gesture there, and compare the page's zoom state with the expected span. The
// unzoomed axis is 0 to 10 throughout, and NaN stands for an end of the range that does not exist.
const double NaN = std::numeric_limits<double>::quiet_NaN();

struct TStepCase {
    const char* Name;
    double Min, Max, Step;
};

class ValueStepTest : public testing::TestWithParam<TStepCase> {};

// The step is the smallest in the function's list that cuts the span into ten parts or fewer, so 0
// to 0.11 would need eleven hundredths and moves up to 0.02. The row "Beyond" shows the exception:
// 20000 takes 1000, which makes twenty divisions, because there the list has run out.
TEST_P(ValueStepTest, TheFinestStepOfAtMostTenDivisions) {
    EXPECT_DOUBLE_EQ(ChooseValueStep(GetParam().Min, GetParam().Max), GetParam().Step);
}

// "TenHundredths" guards the comparison with ten against rounding: in doubles 0.4 - 0.3 is
// slightly more than 0.1, so a bare test for at most ten hundredths would reject 0.01 and choose
// 0.02. "Finest" has five divisions only, as nothing below 0.01 is offered.
INSTANTIATE_TEST_SUITE_P(
    Spans, ValueStepTest,
    testing::Values(TStepCase{"Whole", 0, 10, 1}, TStepCase{"Finest", 0, 0.05, 0.01},
                    TStepCase{"TenHundredths", 0.3, 0.4, 0.01},
                    TStepCase{"JustOverTenHundredths", 0, 0.11, 0.02},
                    TStepCase{"OneVolt", 2, 3, 0.1}, TStepCase{"Twenty", -5, 15, 2},
                    TStepCase{"Hundred", 0, 100, 10}, TStepCase{"Beyond", 0, 20000, 1000}),
    [](const testing::TestParamInfo<TStepCase>& testInfo) {
        // GoogleTest builds the test's name from this text, so a case name must be unique within
        // its table and hold only letters, digits and underscores.
        return std::string(testInfo.param.Name);
    });

struct TGridCase {
    const char* Name;
    double Min, Max, Step;
    std::vector<std::string> Labels;
};

class ValueGridTest : public testing::TestWithParam<TGridCase> {};

// The values are compared through their labels, which checks two functions at once and hides
// rounding noise below a hundredth. The list must match in length and order too, so a missing or
// extra line at either end fails.
TEST_P(ValueGridTest, MultiplesOfTheStepLabelledWithTwoDecimals) {
    std::vector<std::string> labels;
    for (const double v : GridValues(GetParam().Min, GetParam().Max, GetParam().Step))
        labels.push_back(ValueLabel(v));
    EXPECT_EQ(labels, GetParam().Labels);
}

// "TopLineKept" needs a tolerance at the upper end: 3 * 0.1 is a little more than 0.3 in doubles,
// and a strict limit would lose the top line. In "AcrossZeroWithoutMinusZero" the middle line must
// read "0.00", never "-0.00". A zero step or an end that is NaN yields no lines, rather than an
// endless loop.
INSTANTIATE_TEST_SUITE_P(
    Axes, ValueGridTest,
    testing::Values(TGridCase{"Whole",
                              0,
                              10,
                              1,
                              {"0.00", "1.00", "2.00", "3.00", "4.00", "5.00", "6.00", "7.00",
                               "8.00", "9.00", "10.00"}},
                    TGridCase{"BetweenMultiples", 0.05, 0.35, 0.1, {"0.10", "0.20", "0.30"}},
                    TGridCase{"TopLineKept", 0, 0.3, 0.1, {"0.00", "0.10", "0.20", "0.30"}},
                    TGridCase{"AcrossZeroWithoutMinusZero",
                              -0.25,
                              0.25,
                              0.1,
                              {"-0.20", "-0.10", "0.00", "0.10", "0.20"}},
                    TGridCase{"Hundredths", 1.004, 1.036, 0.01, {"1.01", "1.02", "1.03"}},
                    TGridCase{"NoStep", 0, 1, 0, {}}, TGridCase{"NotFinite", NaN, 1, 0.1, {}}),
    [](const testing::TestParamInfo<TGridCase>& testInfo) {
        return std::string(testInfo.param.Name);
    });

enum class TOp { ZoomAbout, ZoomTo, Fit, Reset };

// The meaning of A and B depends on Op: the fixed value and the factor on the length for
// ZoomAbout, the two ends in either order for ZoomTo, the lowest and highest sample for Fit. Reset
// ignores both.
struct TZoomStep {
    TOp Op;
    double A, B;
};

struct TZoomCase {
    const char* Name;
    std::vector<TZoomStep> Steps;
    double Min, Max;
};

class ValueZoomTest : public testing::TestWithParam<TZoomCase> {};

// The steps run in order on one zoom object, and just the final span is checked. A case that
// expects exactly 0 to 10 thereby also expects Zoomed() to be false, so a rejected gesture must
// leave no trace of a zoom.
TEST_P(ValueZoomTest, GivesTheSpan) {
    TValueZoom zoom;
    EXPECT_FALSE(zoom.Zoomed());
    for (const TZoomStep& step : GetParam().Steps) {
        switch (step.Op) {
        case TOp::ZoomAbout:
            zoom.ZoomAbout(step.A, step.B);
            break;
        case TOp::ZoomTo:
            zoom.ZoomTo(step.A, step.B);
            break;
        case TOp::Fit:
            zoom.Fit(step.A, step.B);
            break;
        case TOp::Reset:
            zoom.Reset();
            break;
        }
    }
    EXPECT_NEAR(zoom.Visible().Min, GetParam().Min, 1e-12);
    EXPECT_NEAR(zoom.Visible().Max, GetParam().Max, 1e-12);
    EXPECT_EQ(zoom.Zoomed(), !(GetParam().Min == 0 && GetParam().Max == 10));
}

// ZoomAbout keeps the anchor's share of the axis: 1 lies a tenth of the way up 0 to 10, so
// doubling the length to 20 gives -1 to 19. Lengths are held between 0.05 and 10000; a drag from 1
// to 1.01 widens about its middle 1.005 to 0.98 to 1.03. Fit adds a twentieth of the range at each
// side, then applies the same minimum: 0.02 to 0.06 becomes 0.044 long, too short, and ends as
// 0.015 to 0.065. A flat line gets half a unit each way.
INSTANTIATE_TEST_SUITE_P(
    Gestures, ValueZoomTest,
    testing::Values(
        TZoomCase{"AboutTheMiddle", {{TOp::ZoomAbout, 5, 0.5}}, 2.5, 7.5},
        TZoomCase{"AboutTheBottom", {{TOp::ZoomAbout, 0, 0.5}}, 0, 5},
        TZoomCase{"OutAboutATenth", {{TOp::ZoomAbout, 1, 2}}, -1, 19},
        TZoomCase{"OutAsFarAsItGoes", {{TOp::ZoomAbout, 0, 1e9}}, 0, 10000},
        TZoomCase{"InAsFarAsItGoes", {{TOp::ZoomAbout, 0, 1e-9}}, 0, 0.05},
        TZoomCase{"NoFactor", {{TOp::ZoomAbout, 5, 0}, {TOp::ZoomAbout, NaN, 0.5}}, 0, 10},
        TZoomCase{"DraggedUpwards", {{TOp::ZoomTo, 2, 1}}, 1, 2},
        TZoomCase{"DraggedTooShort", {{TOp::ZoomTo, 1, 1.01}}, 0.98, 1.03},
        TZoomCase{"FitWithMargins", {{TOp::Fit, 1, 2}}, 0.95, 2.05},
        TZoomCase{"FitTensOfMillivolts", {{TOp::Fit, 0.02, 0.12}}, 0.015, 0.125},
        TZoomCase{"FitNarrowerThanTheFinestGrid", {{TOp::Fit, 0.02, 0.06}}, 0.015, 0.065},
        TZoomCase{"FitFlat", {{TOp::Fit, 3, 3}}, 2.5, 3.5},
        TZoomCase{"FitNothing", {{TOp::Fit, NaN, 1}}, 0, 10},
        TZoomCase{"HomeAfterAll",
                  {{TOp::Fit, 1, 2}, {TOp::ZoomAbout, 1.5, 0.5}, {TOp::Reset, 0, 0}},
                  0,
                  10}),
    [](const testing::TestParamInfo<TZoomCase>& testInfo) {
        return std::string(testInfo.param.Name);
    });

// Rows grow downwards, so the bottom row 400 holds the minimum and row 400 - 300 = 100 the
// maximum.
TEST(ValueMappingTest, RowsAndValuesAreInverses) {
    TChartMapping map;
    map.PlotBottom = 400;
    map.PlotHeight = 300;
    map.ValueMin = 0.02;
    map.ValueMax = 0.06;
    EXPECT_DOUBLE_EQ(map.YToValue(400), 0.02);
    EXPECT_DOUBLE_EQ(map.YToValue(100), 0.06);
    EXPECT_DOUBLE_EQ(map.YToValue(250), 0.04);
    // The middle of each row is converted, so that a small rounding error either way cannot land
    // on the neighbouring row. The tolerance of 0 demands the very same row.
    for (int y = 100; y <= 400; y += 7)
        EXPECT_NEAR(map.ValueToY(map.YToValue(y + 0.5)), y, 0) << y;
}

// Even places get the low value and odd ones the high, so two samples are enough for both extremes
// to occur. Equal arguments give a flat line.
std::vector<TFSData> Samples(int count, float low, float high) {
    std::vector<TFSData> samples;
    for (int i = 0; i < count; ++i)
        samples.push_back(Sample(StampAfterMidnight(i * 10), i % 2 ? high : low));
    return samples;
}

TEST(ValueAxisPainterTest, AZoomedAxisPlacesTheLineAndKeepsItInsideTheFrame) {
    // Flat at 1.55 V (off the grid's lines), then a jump to 5 V in the last tenth.
    std::vector<TFSData> records = Samples(180, 1.55f, 1.55f);
    for (int i = 180; i < 200; ++i)
        records.push_back(Sample(StampAfterMidnight(i * 10), 5));
    // The axis limits are set on the painter before Draw, which lays out the plot; the Plot fields
    // and ValueToY are read only after it.
    TChartPainter painter;
    painter.ValueMin = 1;
    painter.ValueMax = 2;
    QImage image(755, 612, QImage::Format_RGB32);
    QPainter canvas(&image);
    TChartIndex index;
    // Draw takes the index together with the records, so it is built from the complete vector,
    // after the last sample has been added.
    index.Build(records);
    painter.Draw(canvas, 755, 612, records, index);
    canvas.end();
    const int top = painter.PlotBottom - painter.PlotHeight;
    EXPECT_EQ(painter.ValueToY(1.5), painter.PlotBottom - painter.PlotHeight / 2);
    // The float literal matches the stored sample, so both convert to the same row. Lying between
    // the grid lines at 1.5 and 1.6, that row gets its blue from the curve alone.
    const int middle = painter.ValueToY(1.55f);
    const QRgb blue = qRgb(0, 0, 255);
    int onMiddle = 0, aboveFrame = 0;
    for (int x = painter.PlotLeft; x <= painter.PlotLeft + painter.PlotWidth; ++x) {
        onMiddle += image.pixel(x, middle) == blue;
        // Rows from the image's top down to the frame are scanned over the plot's width, where a
        // jump to 5 V would show if it were not clipped.
        for (int y = 0; y < top; ++y)
            aboveFrame += image.pixel(x, y) == blue;
    }
    EXPECT_GT(onMiddle, 0);
    EXPECT_EQ(aboveFrame, 0); // 5 V lies above the zoomed axis and is clipped at the frame
    // The grid steps by a tenth: eleven dotted lines, the lowest on the frame's bottom.
    const QRgb silver = qRgb(192, 192, 192);
    int gridRows = 0;
    for (int y = top; y <= painter.PlotBottom; ++y) {
        int dots = 0;
        for (int x = painter.PlotLeft; x < painter.PlotLeft + painter.PlotWidth; ++x)
            dots += image.pixel(x, y) == silver;
        // A dotted line colours only part of its row, so a row counts as a grid line once more
        // than a quarter of its columns are silver. A few silver pixels from elsewhere stay below
        // that.
        gridRows += dots > painter.PlotWidth / 4;
    }
    EXPECT_EQ(gridRows, 11);
}

// A window on the Graf page, reached by the keyboard as an operator would.
std::unique_ptr<TfDataSet> ChartWindow(std::vector<TFSData> samples) {
    auto window = std::make_unique<TfDataSet>();
    // Taken before the move, which leaves the vector's size unspecified.
    const int count = static_cast<int>(samples.size());
    window->SetRecords(std::move(samples));
    window->resize(1000, 700);
    window->show();
    // The row count follows the records, since the table shows rows only once a count is set.
    window->SetItemCount(count);
    window->activateWindow();
    // Key events go to the active window's focus widget, so without activation the tests would
    // prove nothing. The null result stops the caller at its ASSERT_TRUE.
    if (!QTest::qWaitForWindowActive(window.get()))
        return nullptr;
    window->lView->setFocus();
    QTest::keyClick(window->windowHandle(), Qt::Key_Tab, Qt::ControlModifier);
    // Lets the pending layout and paint events run, so that the callers read a mapping that fits
    // the page now shown.
    QApplication::processEvents();
    return window;
}

// The mapping counts pixels from the page's corner, while events sent to the native window count
// from the window's.
QPoint InWindow(const TfDataSet& window, const TChartPage& page, int x, int y) {
    return page.mapTo(&window, QPoint(x, y));
}

// Sending to the window handle makes Qt find the widget under the point and deliver the event as
// it would a real one. A delta of 120 is one notch of a usual wheel.
void CtrlWheel(TfDataSet& window, QPoint at, int delta) {
    QWheelEvent event(at, window.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.windowHandle(), &event);
}

TEST(ValueAxisWindowTest, CtrlWheelZoomsAboutThePointerFitAndHomeRestore) {
    auto window = ChartWindow(Samples(1000, 0.02f, 0.06f));
    ASSERT_TRUE(window);
    ASSERT_EQ(window->PageControl1->currentWidget(), window->tsChart);
    auto& page = *static_cast<TChartPage*>(window->tsChart);
    // The reference has to follow each redraw: the check after the fit relies on this same object
    // giving rows of the fitted axis.
    const TChartMapping& map = page.View().Chart.Mapping();
    const TTimeSpan time = page.View().ChartZoom.Visible();

    // A notch at 2.5 V, a quarter up the plot: 2.5 V stays under the pointer.
    const int y = map.ValueToY(2.5);
    CtrlWheel(*window, InWindow(*window, page, map.PlotLeft + 100, y), 120);
    // One notch multiplies the length by 0.8. With 2.5 held a quarter of the way up, the axis
    // becomes 0.5 to 8.5. The tolerance below is one pixel's worth of the unzoomed axis, as the
    // pointer can only sit on a whole row.
    const TValueSpan zoomed = page.View().ValueZoom.Visible();
    EXPECT_NEAR(zoomed.Length(), 8, 1e-9);
    EXPECT_NEAR(map.YToValue(y), 2.5, 10.0 / map.PlotHeight);
    EXPECT_EQ(page.View().Chart.ValueMin, zoomed.Min); // drawn at the new axis
    EXPECT_EQ(page.View().ChartZoom.Visible(), time);  // the time axis stays

    QTest::keyClick(window->windowHandle(), Qt::Key_F);
    // The same sum as in "FitNarrowerThanTheFinestGrid", now with limits found from the samples;
    // they are floats, hence the wider tolerance. On this axis 0.06 lies 0.005 of 0.05 below the
    // top, a tenth of the height, which is just under the ninth allowed next.
    const TValueSpan fitted = page.View().ValueZoom.Visible();
    EXPECT_NEAR(fitted.Min, 0.015, 1e-6);
    EXPECT_NEAR(fitted.Max, 0.065, 1e-6);
    // The line now spans most of the plot's height rather than a row or two.
    EXPECT_LT(map.ValueToY(0.06) - (map.PlotBottom - map.PlotHeight), map.PlotHeight / 9);

    QTest::keyClick(window->windowHandle(), Qt::Key_Plus); // a time zoom for Home to undo too
    ASSERT_TRUE(page.View().ChartZoom.Zoomed());
    QTest::keyClick(window->windowHandle(), Qt::Key_Home);
    EXPECT_EQ(page.View().ValueZoom.Visible(), (TValueSpan{0, 10}));
    EXPECT_FALSE(page.View().ChartZoom.Zoomed());
    EXPECT_EQ(page.View().Chart.ValueMax, 10);
}

TEST(ValueAxisWindowTest, CtrlDragZoomsToTheDraggedValuesAndAPlainWheelStaysOnTime) {
    auto window = ChartWindow(Samples(1000, 2, 8));
    ASSERT_TRUE(window);
    auto& page = *static_cast<TChartPage*>(window->tsChart);
    const TChartMapping& map = page.View().Chart.Mapping();
    const int x = map.PlotLeft + 200;
    // The row of 6 lies above the row of 4, so this drag runs downwards and from the higher value
    // to the lower.
    const int from = map.ValueToY(6), to = map.ValueToY(4);
    QWindow* handle = window->windowHandle();
    QTest::mousePress(handle, Qt::LeftButton, Qt::ControlModifier,
                      InWindow(*window, page, x, from));
    // QTest's mouseMove takes no modifiers, so Ctrl is given with the press and the release only.
    QTest::mouseMove(handle, InWindow(*window, page, x + 5, (from + to) / 2));
    QTest::mouseMove(handle, InWindow(*window, page, x + 10, to));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::ControlModifier,
                        InWindow(*window, page, x + 10, to));
    const TValueSpan dragged = page.View().ValueZoom.Visible();
    // Two pixels of the 0 to 10 axis are allowed, because each end of the drag was rounded to a
    // row.
    EXPECT_NEAR(dragged.Min, 4, 20.0 / map.PlotHeight);
    EXPECT_NEAR(dragged.Max, 6, 20.0 / map.PlotHeight);
    EXPECT_FALSE(page.View().ChartZoom.Zoomed()); // no time band either

    // The same notch as CtrlWheel sends, but without the modifier: it must zoom the time and leave
    // the dragged value span exactly as it was.
    QWheelEvent plain(InWindow(*window, page, x, from),
                      window->mapToGlobal(InWindow(*window, page, x, from)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(handle, &plain);
    EXPECT_TRUE(page.View().ChartZoom.Zoomed());
    EXPECT_EQ(page.View().ValueZoom.Visible(), dragged);
}

// With no samples there is no lowest or highest value to fit, so F must leave the axis at 0 to 10
// and not collapse it or make it NaN.
TEST(ValueAxisWindowTest, FitWithNoSamplesInViewKeepsTheAxis) {
    auto window = ChartWindow({});
    ASSERT_TRUE(window);
    auto& page = *static_cast<TChartPage*>(window->tsChart);
    QTest::keyClick(window->windowHandle(), Qt::Key_F);
    EXPECT_EQ(page.View().ValueZoom.Visible(), (TValueSpan{0, 10}));
}

} // namespace
