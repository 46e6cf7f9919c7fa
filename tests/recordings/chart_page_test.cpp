// The "Graf" page as the operator uses it: the readout of the sample nearest the mouse at a few
// positions, with its text as the table shows the values; the wheel zooming about the mouse, the
// band, the keys, panning by the middle button and by Shift with the left, a double click; the
// zoom kept while the pages switch and the window resizes; and the bitmap always the painter's
// own drawing, unzoomed exactly the unzoomed chart, with marker and readout only painted over it.

#include "Samples.h"

#include "platform/Exception.h"
#include "recordings/ChartPage.h"
#include "recordings/ChartView.h"
#include "recordings/uDataSet.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTabWidget>
#include <QWheelEvent>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {

constexpr double Second = 1.0 / 86400;

TEST(ChartReadoutTextTest, ShowsIndexTimeAinAndDinAsTheTable) {
    EXPECT_EQ(ChartReadoutText(Sample(Stamp(2008, 12, 31, 23, 59, 58, 7), 1.5f, 0, 0, 0, 0x05), 12),
              "Index: 12   Time: 2008.12.31 23:59:58.07   AIN: 1.500   DIN: #B00000101");
    EXPECT_EQ(ChartReadoutText(Sample(Stamp(2009, 1, 2, 3, 4, 5, 60), -0.25f, 0, 0, 0, 0x80),
                               4000000000u),
              "Index: 4000000000   Time: 2009.01.02 03:04:05.60   AIN: -0.250   DIN: #B10000000");
}

// 200 samples one second apart, the value rising in steps of 0.05 from 0; sample 50 has none.
std::unique_ptr<TfDataSet> Window() {
    auto window = std::make_unique<TfDataSet>();
    std::vector<TFSData> samples;
    for (int i = 0; i < 200; ++i)
        samples.push_back(
            Sample(StampAfterMidnight(i * 100), 0.05f * i, 0, 0, 0, static_cast<uint8_t>(i)));
    samples[50].AnalogIn = std::numeric_limits<float>::quiet_NaN();
    window->SetRecords(std::move(samples));
    window->resize(900, 640);
    window->show();
    window->SetItemCount(200);
    window->PageControl1->setCurrentWidget(window->tsChart);
    QApplication::processEvents();
    return window;
}

TChartPage& Page(TfDataSet& window) {
    return *static_cast<TChartPage*>(window.tsChart);
}

void Mouse(QWidget* widget, QEvent::Type type, int x, Qt::MouseButton button,
           Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPointF at(x, 300);
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

void Drag(QWidget* widget, int from, int to, Qt::MouseButton button,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Mouse(widget, QEvent::MouseButtonPress, from, button, button, modifiers);
    Mouse(widget, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button, modifiers);
    Mouse(widget, QEvent::MouseMove, to, Qt::NoButton, button, modifiers);
    Mouse(widget, QEvent::MouseButtonRelease, to, button, Qt::NoButton, modifiers);
}

void Key(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

void Wheel(QWidget* widget, int x, int delta) {
    const QPointF at(x, 300);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// The bitmap as the painter draws it at the window's zoom.
QImage Expected(TfDataSet& window) {
    QImage image(window.View().iChart.size(), QImage::Format_RGB32);
    TChartPainter painter;
    QPainter canvas(&image);
    const TTimeSpan visible = window.View().ChartZoom.Visible();
    painter.Draw(canvas, image.width(), image.height(), window.Records(),
                 window.View().ChartIndex(), window.View().ChartZoom.Zoomed() ? &visible : nullptr);
    return image;
}

TEST(ChartPageTest, ReadsOutTheSampleNearestTheMouse) {
    auto window = Window();
    TChartPage& page = Page(*window);
    const TChartMapping& map = window->View().Chart.Mapping();
    for (const size_t sample : {0u, 7u, 120u, 199u}) {
        const int x = map.TimeToX(TimeStampToDateTime(window->Records()[sample].Time));
        Mouse(&page, QEvent::MouseMove, x, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(page.ReadoutSample(), sample);
        EXPECT_EQ(page.ReadoutLine().toStdString(),
                  ChartReadoutText(window->Records()[sample], sample));
    }
    // A sample without a value reads out too, as the table shows it.
    Mouse(&page, QEvent::MouseMove, map.TimeToX(map.TimeMin + 50 * Second), Qt::NoButton,
          Qt::NoButton);
    EXPECT_EQ(page.ReadoutSample(), 50u);
    EXPECT_TRUE(page.ReadoutLine().contains("AIN: NAN")) << page.ReadoutLine().toStdString();
    // Outside the plot, and once the mouse has left, nothing is read out.
    Mouse(&page, QEvent::MouseMove, map.PlotLeft - 10, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(page.ReadoutSample(), SIZE_MAX);
    EXPECT_TRUE(page.ReadoutLine().isEmpty());
    Mouse(&page, QEvent::MouseMove, map.PlotLeft + 100, Qt::NoButton, Qt::NoButton);
    EXPECT_NE(page.ReadoutSample(), SIZE_MAX);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&page, &leave);
    EXPECT_EQ(page.ReadoutSample(), SIZE_MAX);

    // The marker and the readout are painted over the bitmap, never into it: unzoomed it is the
    // chart as drawn without any zoom.
    Mouse(&page, QEvent::MouseMove, map.PlotLeft + 100, Qt::NoButton, Qt::NoButton);
    const QImage shown = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(shown, window->View().iChart);
    EXPECT_EQ(window->View().iChart, Expected(*window));
    TChartPainter plain;
    QImage unzoomed(window->View().iChart.size(), QImage::Format_RGB32);
    QPainter canvas(&unzoomed);
    plain.Draw(canvas, unzoomed.width(), unzoomed.height(), window->Records());
    canvas.end();
    EXPECT_EQ(window->View().iChart, unzoomed);
}

TEST(ChartPageTest, TheWheelZoomsAboutTheMouse) {
    auto window = Window();
    TChartPage& page = Page(*window);
    const TChartMapping before = window->View().Chart.Mapping();
    const int x = before.PlotLeft + before.PlotWidth / 4;
    const double anchor = before.XToTime(x);
    Wheel(&page, x, 120);
    ASSERT_TRUE(window->View().ChartZoom.Zoomed());
    const TChartMapping after = window->View().Chart.Mapping();
    EXPECT_NEAR(after.TimeMax - after.TimeMin, (before.TimeMax - before.TimeMin) * 0.8,
                Second / 1000);
    EXPECT_NEAR(after.XToTime(x), anchor, Second / 1000); // the time under the mouse stays
    EXPECT_EQ(window->View().iChart, Expected(*window));
    Wheel(&page, x, -120);
    EXPECT_FALSE(window->View().ChartZoom.Zoomed());
    EXPECT_EQ(window->View().Chart.TimeMin, before.TimeMin);
    EXPECT_EQ(window->View().Chart.TimeMax, before.TimeMax);
}

TEST(ChartPageTest, ABandZoomsToItsTimeSpanAndADoubleClickShowsTheWhole) {
    auto window = Window();
    TChartPage& page = Page(*window);
    const TChartMapping whole = window->View().Chart.Mapping();
    const int left = whole.PlotLeft + 200, right = whole.PlotLeft + 400;
    Drag(&page, right, left, Qt::LeftButton); // dragged right to left
    ASSERT_TRUE(window->View().ChartZoom.Zoomed());
    EXPECT_NEAR(window->View().Chart.TimeMin, whole.XToTime(left), 1e-9);
    EXPECT_NEAR(window->View().Chart.TimeMax, whole.XToTime(right), 1e-9);
    EXPECT_EQ(window->View().iChart, Expected(*window));

    // A click without a drag is no band.
    const TTimeSpan view = window->View().ChartZoom.Visible();
    Drag(&page, left, left + 1, Qt::LeftButton);
    EXPECT_EQ(window->View().ChartZoom.Visible(), view);

    Mouse(&page, QEvent::MouseButtonDblClick, left, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(window->View().ChartZoom.Zoomed());
    EXPECT_EQ(window->View().Chart.TimeMin, whole.TimeMin);
}

TEST(ChartPageTest, TheMiddleButtonAndShiftWithTheLeftPan) {
    auto window = Window();
    TChartPage& page = Page(*window);
    Key(&page, Qt::Key_Plus);
    Key(&page, Qt::Key_Plus); // a quarter of the whole, in the middle
    const TChartMapping map = window->View().Chart.Mapping();
    const double span = map.TimeMax - map.TimeMin;
    const double pixel = span / map.PlotWidth;
    Drag(&page, 500, 400, Qt::MiddleButton); // dragged 100 pixels left: later times come in
    EXPECT_NEAR(window->View().Chart.TimeMin, map.TimeMin + 100 * pixel, 1e-9);
    EXPECT_NEAR(window->View().Chart.TimeMax - window->View().Chart.TimeMin, span, 1e-9);
    Drag(&page, 400, 600, Qt::LeftButton, Qt::ShiftModifier); // 200 pixels right: earlier
    EXPECT_NEAR(window->View().Chart.TimeMin, map.TimeMin - 100 * pixel, 1e-9);
    EXPECT_EQ(window->View().iChart, Expected(*window));
    // Panning stops at the start.
    Drag(&page, 100, 880, Qt::MiddleButton);
    Drag(&page, 100, 880, Qt::MiddleButton);
    EXPECT_EQ(window->View().Chart.TimeMin, window->View().ChartIndex().TimeMin());
}

TEST(ChartPageTest, KeysZoomPanAndReturnToTheWhole) {
    auto window = Window();
    TChartPage& page = Page(*window);
    const TTimeSpan whole = window->View().ChartZoom.Whole();
    Key(&page, Qt::Key_Plus);
    TTimeSpan view = window->View().ChartZoom.Visible();
    EXPECT_NEAR(view.Length(), whole.Length() / 2, 1e-9);
    EXPECT_NEAR(view.Min, whole.Min + whole.Length() / 4, 1e-9);
    Key(&page, Qt::Key_Right);
    EXPECT_NEAR(window->View().ChartZoom.Visible().Min, view.Min + view.Length() / 10, 1e-9);
    Key(&page, Qt::Key_Left);
    Key(&page, Qt::Key_Left);
    EXPECT_NEAR(window->View().ChartZoom.Visible().Min, view.Min - view.Length() / 10, 1e-9);
    Key(&page, Qt::Key_Minus);
    EXPECT_FALSE(window->View().ChartZoom.Zoomed());
    Key(&page, Qt::Key_Plus);
    Key(&page, Qt::Key_Plus);
    Key(&page, Qt::Key_Home);
    EXPECT_FALSE(window->View().ChartZoom.Zoomed());
    EXPECT_EQ(window->View().Chart.TimeMin, whole.Min);
    EXPECT_EQ(window->View().Chart.TimeMax, whole.Max);
}

TEST(ChartPageTest, TheZoomSurvivesPageSwitchesAndResizesKeepTheSpan) {
    auto window = Window();
    TChartPage& page = Page(*window);
    Drag(&page, 300, 500, Qt::LeftButton);
    const TTimeSpan view = window->View().ChartZoom.Visible();
    ASSERT_TRUE(window->View().ChartZoom.Zoomed());
    window->PageControl1->setCurrentWidget(window->tsTab);
    window->PageControl1->setCurrentWidget(window->tsChart);
    EXPECT_EQ(window->View().ChartZoom.Visible(), view);
    EXPECT_EQ(window->View().Chart.TimeMin, view.Min);
    EXPECT_EQ(window->View().Chart.TimeMax, view.Max);

    window->resize(1200, 700);
    QApplication::processEvents();
    EXPECT_EQ(window->View().iChart.size(), window->tsChart->size());
    EXPECT_EQ(window->View().Chart.PlotWidth, window->tsChart->width() - 100);
    EXPECT_EQ(window->View().Chart.TimeMin, view.Min);
    EXPECT_EQ(window->View().Chart.TimeMax, view.Max);
    EXPECT_EQ(window->View().iChart, Expected(*window));

    // Another window has its own zoom.
    auto other = Window();
    EXPECT_FALSE(other->View().ChartZoom.Zoomed());
}

TEST(ChartPageTest, ARecordingWithoutATimeRangeCannotBeZoomed) {
    TfDataSet window;
    window.SetRecords({Sample(StampAfterMidnight(0), 2.0f), Sample(StampAfterMidnight(0), 4.0f)});
    window.resize(700, 500);
    window.show();
    window.SetItemCount(2);
    window.PageControl1->setCurrentWidget(window.tsChart);
    TChartPage& page = Page(window);
    Wheel(&page, 300, 120);
    Drag(&page, 200, 400, Qt::LeftButton);
    Key(&page, Qt::Key_Plus);
    EXPECT_FALSE(window.View().ChartZoom.Zoomed());
    // Both samples stand at the middle; the first of them reads out.
    Mouse(&page, QEvent::MouseMove,
          window.View().Chart.PlotLeft + window.View().Chart.PlotWidth / 2, Qt::NoButton,
          Qt::NoButton);
    EXPECT_EQ(page.ReadoutSample(), 0u);
}

// A recording whose time stamps were refused has no chart: the mouse and the gestures over its
// page neither read out nor try to draw it again (which would report the error once more).
TEST(ChartPageTest, NoChartNoReadoutAndNoRedrawingByGestures) {
    TfDataSet window;
    std::vector<TFSData> samples = {Sample(StampAfterMidnight(0), 2.0f),
                                    Sample(StampAfterMidnight(100), 4.0f)};
    samples[1].Time.Month = 0x13;
    window.SetRecords(std::move(samples));
    window.SetItemCount(2);
    window.tsChart->resize(600, 400);
    EXPECT_THROW(window.tsChartShow(), EConvertError);
    TChartPage& page = Page(window);
    EXPECT_NO_THROW(Mouse(&page, QEvent::MouseMove, 300, Qt::NoButton, Qt::NoButton));
    EXPECT_EQ(page.ReadoutSample(), SIZE_MAX);
    EXPECT_NO_THROW(Wheel(&page, 300, 120));
    EXPECT_NO_THROW(Key(&page, Qt::Key_Plus));
    EXPECT_NO_THROW(Key(&page, Qt::Key_Home));
    EXPECT_NO_THROW(Drag(&page, 200, 400, Qt::LeftButton));
    EXPECT_NO_THROW(Mouse(&page, QEvent::MouseButtonDblClick, 300, Qt::LeftButton, Qt::LeftButton));
}

// Time going back at every sample: the readout of a burst of moves comes once they have been
// taken, for the last position.
TEST(ChartPageTest, ADisorderedRecordingReadsOutTheLastPositionOfABurst) {
    TfDataSet window;
    std::vector<TFSData> samples;
    for (int i = 0; i < 3000; ++i)
        samples.push_back(Sample(StampAfterMidnight((i * 7919) % 1500), 0.003f * i));
    window.SetRecords(std::move(samples));
    window.resize(900, 640);
    window.show();
    window.SetItemCount(3000);
    window.PageControl1->setCurrentWidget(window.tsChart);
    ASSERT_TRUE(window.View().ChartIndex().Disordered());
    TChartPage& page = Page(window);
    const TChartMapping& map = window.View().Chart.Mapping();
    Mouse(&page, QEvent::MouseMove, map.PlotLeft + 100, Qt::NoButton, Qt::NoButton);
    Mouse(&page, QEvent::MouseMove, map.PlotLeft + 700, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(page.ReadoutSample(), SIZE_MAX); // not yet
    QApplication::processEvents();
    const size_t expected = NearestSample(window.Records(), window.View().ChartIndex(),
                                          map.XToTime(map.PlotLeft + 700.5));
    ASSERT_NE(expected, SIZE_MAX);
    EXPECT_EQ(page.ReadoutSample(), expected);
    EXPECT_EQ(page.ReadoutLine().toStdString(),
              ChartReadoutText(window.Records()[expected], expected));
}

} // namespace
