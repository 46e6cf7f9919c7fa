// Zoom and pan of the chart as pure geometry: the pixel-to-time inverse of the mapping, zooming
// about an anchor that keeps its place, zooming to a span, panning that stops at the ends, the
// shortest span, and a zoom that reaches the whole range being no zoom at all.

#include "Samples.h"

#include "recordings/ChartGeometry.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr double Second = 1.0 / 86400;
// Ten microseconds: times are date-time values near 40,000 days, good to about one.
constexpr double Tolerance = 1e-5 * Second;
const double Start = ToDateTime(2008, 12, 31, 12, 0, 0);

TChartZoom Zoom(double seconds = 1000) {
    TChartZoom zoom;
    zoom.SetWhole(Start, Start + seconds * Second);
    return zoom;
}

TChartMapping Mapping(TTimeSpan span) {
    TChartMapping map;
    map.PlotLeft = 80;
    map.PlotWidth = 1180;
    map.PlotBottom = 720;
    map.PlotHeight = 700;
    map.TimeMin = span.Min;
    map.TimeMax = span.Max;
    return map;
}

TEST(ChartZoomGeometryTest, XToTimeInvertsTimeToXForEveryColumn) {
    for (const double seconds : {0.05, 10.0, 86400.0 * 30}) {
        const TChartMapping map = Mapping({Start, Start + seconds * Second});
        for (int x = map.PlotLeft; x < map.PlotLeft + map.PlotWidth; ++x)
            ASSERT_EQ(map.TimeToX(map.XToTime(x + 0.5)), x) << seconds << " s, column " << x;
        EXPECT_EQ(map.XToTime(map.PlotLeft), map.TimeMin);
        EXPECT_NEAR(map.XToTime(map.PlotLeft + map.PlotWidth), map.TimeMax, Tolerance);
    }
}

TEST(ChartZoomGeometryTest, UnzoomedShowsTheWhole) {
    const TChartZoom zoom = Zoom();
    EXPECT_FALSE(zoom.Zoomed());
    EXPECT_TRUE(zoom.CanZoom());
    EXPECT_EQ(zoom.Visible(), (TTimeSpan{Start, Start + 1000 * Second}));
}

TEST(ChartZoomGeometryTest, ZoomAboutKeepsTheAnchorWhereItWas) {
    TChartZoom zoom = Zoom();
    const double anchor = Start + 300 * Second; // 30 % of the way
    zoom.ZoomAbout(anchor, 0.5);
    ASSERT_TRUE(zoom.Zoomed());
    TTimeSpan view = zoom.Visible();
    EXPECT_NEAR(view.Length(), 500 * Second, Tolerance);
    EXPECT_NEAR((anchor - view.Min) / view.Length(), 0.3, 1e-6);
    // The anchor keeps its pixel column.
    const TChartMapping before = Mapping(Zoom().Visible()), after = Mapping(view);
    EXPECT_NEAR(after.TimeToX(anchor), before.TimeToX(anchor), 1);

    zoom.ZoomAbout(anchor, 0.1);
    view = zoom.Visible();
    EXPECT_NEAR(view.Length(), 50 * Second, Tolerance);
    EXPECT_NEAR((anchor - view.Min) / view.Length(), 0.3, 1e-6);

    zoom.ZoomAbout(anchor, 20); // back out past the whole: no zoom
    EXPECT_FALSE(zoom.Zoomed());
    EXPECT_EQ(zoom.Visible(), Zoom().Visible());
}

TEST(ChartZoomGeometryTest, ZoomOutNearAnEndStaysInsideTheWhole) {
    TChartZoom zoom = Zoom();
    zoom.ZoomTo(Start + 10 * Second, Start + 20 * Second);
    zoom.ZoomAbout(Start + 15 * Second, 30); // 300 s about a point 15 s from the start
    const TTimeSpan view = zoom.Visible();
    EXPECT_NEAR(view.Min, Start, Tolerance);
    EXPECT_GE(view.Min, Start);
    EXPECT_NEAR(view.Length(), 300 * Second, 100 * Tolerance);
}

TEST(ChartZoomGeometryTest, ZoomToTakesTheSpanInEitherOrderButNoLessThanTheShortest) {
    TChartZoom zoom = Zoom();
    zoom.ZoomTo(Start + 700 * Second, Start + 200 * Second);
    EXPECT_NEAR(zoom.Visible().Min, Start + 200 * Second, Tolerance);
    EXPECT_NEAR(zoom.Visible().Max, Start + 700 * Second, Tolerance);

    zoom.ZoomTo(Start + 500 * Second, Start + 500 * Second);
    EXPECT_NEAR(zoom.Visible().Length(), TChartZoom::MinSpan, Tolerance);
    EXPECT_NEAR(zoom.Visible().Min + zoom.Visible().Length() / 2, Start + 500 * Second, Tolerance);

    zoom.ZoomAbout(Start + 500 * Second, 0.001); // no deeper
    EXPECT_NEAR(zoom.Visible().Length(), TChartZoom::MinSpan, Tolerance);

    zoom.ZoomTo(Start - 100 * Second, Start + 2000 * Second); // beyond the whole: no zoom
    EXPECT_FALSE(zoom.Zoomed());
}

TEST(ChartZoomGeometryTest, PanKeepsTheSpanAndStopsAtTheEnds) {
    TChartZoom zoom = Zoom();
    zoom.Pan(10 * Second); // nothing to pan while unzoomed
    EXPECT_FALSE(zoom.Zoomed());

    zoom.ZoomTo(Start + 400 * Second, Start + 500 * Second);
    zoom.Pan(50 * Second);
    EXPECT_NEAR(zoom.Visible().Min, Start + 450 * Second, Tolerance);
    EXPECT_NEAR(zoom.Visible().Length(), 100 * Second, Tolerance);
    zoom.Pan(-10000 * Second);
    EXPECT_EQ(zoom.Visible().Min, Start);
    EXPECT_NEAR(zoom.Visible().Length(), 100 * Second, Tolerance);
    zoom.Pan(10000 * Second);
    EXPECT_NEAR(zoom.Visible().Max, Start + 1000 * Second, Tolerance);
    EXPECT_LE(zoom.Visible().Max, Start + 1000 * Second);
    EXPECT_TRUE(zoom.Zoomed());
}

TEST(ChartZoomGeometryTest, ResetAndANewWholeDropTheZoom) {
    TChartZoom zoom = Zoom();
    zoom.ZoomTo(Start + 1 * Second, Start + 2 * Second);
    zoom.SetWhole(Start, Start + 1000 * Second); // the same whole keeps it
    EXPECT_TRUE(zoom.Zoomed());
    zoom.Reset();
    EXPECT_FALSE(zoom.Zoomed());
    zoom.ZoomTo(Start + 1 * Second, Start + 2 * Second);
    zoom.SetWhole(Start, Start + 999 * Second);
    EXPECT_FALSE(zoom.Zoomed());
}

TEST(ChartZoomGeometryTest, NothingToZoomWithoutATimeRange) {
    for (const TTimeSpan whole : {TTimeSpan{Start, Start}, TTimeSpan{1.7e300, -1.7e300},
                                  TTimeSpan{Start, Start + TChartZoom::MinSpan / 2}}) {
        TChartZoom zoom;
        zoom.SetWhole(whole.Min, whole.Max);
        zoom.ZoomAbout(whole.Min, 0.5);
        zoom.ZoomTo(whole.Min, whole.Min + 1e-9);
        EXPECT_FALSE(zoom.Zoomed());
        EXPECT_EQ(zoom.Visible(), whole);
    }
}

TEST(ChartZoomGeometryTest, TheTimeStepFollowsTheVisibleSpan) {
    // The same rule and steps as the whole chart, with 60-pixel labels in 1180 pixels: the
    // whole 1000 s takes the 1-minute step (68 x 1000 / 60 <= 1180), 11 s the 1-second step.
    EXPECT_EQ(ChooseTimeStep(1180, 60, Start, Start + 1000 * Second), 18);
    TChartZoom zoom = Zoom();
    zoom.ZoomTo(Start + 99.5 * Second, Start + 110.5 * Second);
    const TTimeSpan view = zoom.Visible();
    EXPECT_EQ(ChooseTimeStep(1180, 60, view.Min, view.Max), 23);
    const std::vector<double> grid = GridTimes(view.Min, view.Max, TimeSteps[23]);
    ASSERT_EQ(grid.size(), 11u);
    EXPECT_EQ(TimeLabel(grid[0]), "12:01:40.000\n 2008.12.31");
}

} // namespace
