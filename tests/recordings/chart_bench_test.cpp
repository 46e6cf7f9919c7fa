// The measurement bench on the "Graf" page: the cursor readout text at several positions, the
// cursors placed, moved and removed by keyboard alone and dragged by the mouse, drawn on top at
// their samples' columns and kept through zoom and page switches; the statistics of the cursors'
// range and of the visible span; the traces switched on from the panel; the chart saved as PNG and
// PDF (and a failed save reported); every new control reachable and named; and the chart left
// exactly as it was until the bench is used.

#include "Samples.h"
#include "model/RecordingBuilder.h"

#include "platform/Conversions.h"
#include "recordings/ChartBench.h"
#include "recordings/ChartPage.h"
#include "recordings/ChartRenderer.h"
#include "recordings/ChartTraces.h"
#include "recordings/ChartView.h"
#include "recordings/uDataSet.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTabWidget>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <thread>

namespace {

// Samples 0.1 s apart with known figures: the analog value climbs from 0.0 to 9.9 every 100
// samples. Bit 0 of the digital inputs is low for five samples and high for five; bit 3 is high
// for the first three of each ten. So sample 2 has 0x08 and sample 7 has 0x01.
std::vector<TFSData> Samples(size_t count) {
    std::vector<TFSData> records;
    for (size_t i = 0; i < count; ++i)
        records.push_back(Sample(StampAfterMidnight(static_cast<int64_t>(i) * 10),
                                 static_cast<float>(i % 100) / 10, 0, i % 10 == 0 ? 1 : 0, 0,
                                 static_cast<uint8_t>(i / 5 % 2 | (i % 10 < 3) << 3)));
    return records;
}

// Returns a window already shown on its chart page, with its pending events handled, so that tests
// can read sizes and pixel columns at once.
std::unique_ptr<TfDataSet> Window(size_t count = 1000) {
    auto window = std::make_unique<TfDataSet>();
    std::vector<TFSData> samples = Samples(count);
    // One sample without a value, so the statistics and the drawing meet a gap. It also means that
    // count must be over 500.
    samples[500].AnalogIn = std::numeric_limits<float>::quiet_NaN();
    window->SetRecords(std::move(samples));
    window->resize(1000, 700);
    window->show();
    window->SetItemCount(static_cast<int>(count));
    window->PageControl1->setCurrentWidget(window->tsChart);
    QApplication::processEvents();
    return window;
}

TChartPage& Page(TfDataSet& window) {
    return *static_cast<TChartPage*>(window.tsChart);
}

// Sends the press straight to the widget, whichever one has the focus, and with no release. The
// handler has run by the time this returns, so tests check the result at once.
void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
}

// The row is fixed at 200, which lies in the plot of these windows. The first button is the one
// that changed, the second set those held: a move has no changed button but the left one held, a
// release the left one changed and none held.
void Mouse(QWidget* widget, QEvent::Type type, int x, Qt::MouseButton button,
           Qt::MouseButtons buttons) {
    const QPointF at(x, 200);
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The reference picture: the window's records drawn by a fresh painter at the size of the window's
// own bitmap, with nothing of the bench. It matches only while no traces are switched on, since
// the painter here keeps its defaults. A null span draws the whole recording.
QImage Plain(TfDataSet& window) {
    QImage image(window.View().iChart.size(), QImage::Format_RGB32);
    TChartPainter painter;
    QPainter canvas(&image);
    const TTimeSpan visible = window.View().ChartZoom.Visible();
    painter.Draw(canvas, image.width(), image.height(), window.Records(),
                 window.View().ChartIndex(), window.View().ChartZoom.Zoomed() ? &visible : nullptr);
    return image;
}

// SIZE_MAX as a position means that the cursor is not placed.
struct TReadoutCase {
    size_t A, B;
    const char* Text;
};

class CursorReadoutTest : public ::testing::TestWithParam<TReadoutCase> {};

TEST_P(CursorReadoutTest, ShowsPositionsAndDifferencesAsTheTable) {
    std::vector<TFSData> records = Samples(1000);
    records[500].AnalogIn = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(CursorReadoutText(records, GetParam().A, GetParam().B), GetParam().Text);
}

// For 10 and 135 the distance is 125 samples, so 12.50 s and 1 / 12.5 = 0.080 Hz; the values are
// 1.0 and 3.5, hence 2.500; both ends count, hence 126 samples. Swapping the cursors turns the
// signs but not the count. A zero time gives a dash for the frequency instead of a division by
// zero, and a value that is NaN gives a dash for the difference.
INSTANTIATE_TEST_SUITE_P(
    Positions, CursorReadoutTest,
    ::testing::Values(
        TReadoutCase{SIZE_MAX, SIZE_MAX, ""},
        TReadoutCase{12, SIZE_MAX, "A: 2008.12.31 00:00:01.20 (1.200)   B: \u2013"},
        TReadoutCase{SIZE_MAX, 3, "A: \u2013   B: 2008.12.31 00:00:00.30 (0.300)"},
        TReadoutCase{10, 135,
                     "A: 2008.12.31 00:00:01.00 (1.000)   B: 2008.12.31 00:00:13.50 (3.500)"
                     "   \u0394t: 12.50 s   1/\u0394t: 0.080 Hz   \u0394AIN: 2.500   Vzorků: 126"},
        TReadoutCase{
            135, 10,
            "A: 2008.12.31 00:00:13.50 (3.500)   B: 2008.12.31 00:00:01.00 (1.000)"
            "   \u0394t: -12.50 s   1/\u0394t: -0.080 Hz   \u0394AIN: -2.500   Vzorků: 126"},
        TReadoutCase{7, 7,
                     "A: 2008.12.31 00:00:00.70 (0.700)   B: 2008.12.31 00:00:00.70 (0.700)"
                     "   \u0394t: 0.00 s   1/\u0394t: \u2013 Hz   \u0394AIN: 0.000   Vzorků: 1"},
        TReadoutCase{499, 500,
                     "A: 2008.12.31 00:00:49.90 (9.900)   B: 2008.12.31 00:00:50.00 (NAN)"
                     "   \u0394t: 0.10 s   1/\u0394t: 10.000 Hz   \u0394AIN: \u2013   Vzorků: 2"}));

TEST(ChartBenchTest, NothingChangesUntilTheBenchIsUsed) {
    auto window = Window();
    TChartPage& page = Page(*window);
    EXPECT_FALSE(page.BenchOpen());
    EXPECT_FALSE(page.Bench().isVisible());
    EXPECT_EQ(page.ChartArea(), page.size());
    EXPECT_EQ(window->View().iChart.size(), page.size());
    EXPECT_EQ(window->View().iChart, Plain(*window));
    // The arrows still pan a zoomed chart when no cursor is placed.
    Key(&page, Qt::Key_Plus);
    // A copy, so it keeps the span from before the pan for the comparison below.
    const TTimeSpan zoomed = window->View().ChartZoom.Visible();
    Key(&page, Qt::Key_Right);
    EXPECT_GT(window->View().ChartZoom.Visible().Min, zoomed.Min);
    EXPECT_FALSE(page.BenchOpen());
}

TEST(ChartBenchTest, KeyboardAlonePlacesMovesSwitchesAndRemovesTheCursors) {
    auto window = Window();
    TChartPage& page = Page(*window);
    page.setFocus();
    // No mouse over the chart: a cursor goes to the middle of the plot.
    Key(&page, Qt::Key_1);
    ASSERT_TRUE(page.BenchOpen());
    const size_t a = page.Bench().Cursor(0);
    // SIZE_MAX would mean no cursor, and the sums on a below would be meaningless.
    ASSERT_NE(a, SIZE_MAX);
    // The middle of 1000 samples, give or take 2, because the cursor is placed by pixel column and
    // a column covers a little over one sample.
    EXPECT_NEAR(static_cast<double>(a), 500, 2);
    EXPECT_EQ(window->View().iChart.size(), page.ChartArea()); // the chart makes room for the panel
    EXPECT_LT(page.ChartArea().height(), page.height());
    // Two steps right and one left leave the cursor one sample further on.
    Key(&page, Qt::Key_Right);
    Key(&page, Qt::Key_Right);
    Key(&page, Qt::Key_Left);
    EXPECT_EQ(page.Bench().Cursor(0), a + 1);
    // Shift: one pixel column; here about 1.1 samples to a column.
    const int x = page.CursorX(0);
    // A column's step may cover one sample or two, so the sample is only required to grow while
    // the column must move by exactly one.
    Key(&page, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_GT(page.Bench().Cursor(0), a + 1);
    EXPECT_EQ(page.CursorX(0), x + 1);
    // B lands where A did, in the middle of the plot, and becomes the active cursor, the one that
    // the arrows move.
    Key(&page, Qt::Key_2);
    EXPECT_EQ(page.Bench().ActiveCursor(), 1);
    EXPECT_EQ(page.Bench().Cursor(1), a);
    for (int i = 0; i < 10; ++i)
        Key(&page, Qt::Key_Right);
    const size_t b = page.Bench().Cursor(1);
    EXPECT_EQ(b, a + 10);
    // Space makes A active again.
    Key(&page, Qt::Key_Space);
    EXPECT_EQ(page.Bench().ActiveCursor(), 0);
    // Read again, since the Shift step has moved A beyond a + 1.
    const size_t before = page.Bench().Cursor(0);
    Key(&page, Qt::Key_Left);
    EXPECT_EQ(page.Bench().Cursor(0), before - 1);
    EXPECT_EQ(page.Bench().Cursor(1), b);
    // The positions passed here are the ones the test has followed itself, so the line is checked
    // against them and not against the bench's own state.
    EXPECT_EQ(page.Bench().CursorLine().toStdString(),
              CursorReadoutText(window->Records(), before - 1, b));
    EXPECT_TRUE(page.Bench().StatsLine().startsWith(QStringLiteral("Mezi kurzory:")));
    // Esc removes both; the arrows pan again.
    Key(&page, Qt::Key_Escape);
    // Without cursors the statistics go back from the range between them to the visible span, as
    // the line's opening words show.
    EXPECT_FALSE(page.Bench().HasCursors());
    EXPECT_TRUE(page.Bench().StatsLine().startsWith(QStringLiteral("Zobrazený úsek:")));
}

TEST(ChartBenchTest, ACursorSteppedOutOfAZoomedViewTakesTheViewAlong) {
    auto window = Window();
    TChartPage& page = Page(*window);
    for (int i = 0; i < 4; ++i)
        Key(&page, Qt::Key_Plus); // a sixteenth: about 62 samples
    Key(&page, Qt::Key_1);
    const size_t start = page.Bench().Cursor(0);
    // The cursor starts in the middle with about 31 samples to the right edge, so 100 steps are
    // sure to cross it.
    for (int i = 0; i < 100; ++i)
        Key(&page, Qt::Key_Right);
    EXPECT_EQ(page.Bench().Cursor(0), start + 100);
    const double time = window->View().SampleTime(start + 100);
    EXPECT_GE(time, window->View().ChartZoom.Visible().Min);
    EXPECT_LE(time, window->View().ChartZoom.Visible().Max);
    EXPECT_GE(page.CursorX(0), 0);
}

TEST(ChartBenchTest, CursorsAreDrawnOnTopAndSurviveZoomAndPageSwitches) {
    auto window = Window();
    TChartPage& page = Page(*window);
    page.OpenBench(true);
    page.Bench().SetCursor(0, 200);
    page.Bench().SetCursor(1, 700);
    const TChartMapping& map = window->View().Chart.Mapping();
    for (const int k : {0, 1}) {
        const size_t sample = page.Bench().Cursor(k);
        // A cursor is kept as a sample number; its column must follow from that sample's time
        // through the current mapping.
        EXPECT_EQ(page.CursorX(k), map.TimeToX(window->View().SampleTime(sample)));
    }
    const QImage shown = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The plot's top row is its bottom less its height; the probes lie 40 rows below it, well
    // inside the plot.
    const int top = map.PlotBottom - map.PlotHeight;
    EXPECT_EQ(shown.pixel(page.CursorX(0), top + 40), qRgb(230, 80, 0));
    EXPECT_EQ(shown.pixel(page.CursorX(1), top + 40), qRgb(140, 0, 200));
    // The bitmap itself stays the chart alone.
    EXPECT_EQ(window->View().iChart, Plain(*window));

    // Each press halves the span, so two leave about samples 375 to 625: both cursors are now out
    // of view but must keep their samples.
    Key(&page, Qt::Key_Plus);
    Key(&page, Qt::Key_Plus);
    EXPECT_EQ(page.Bench().Cursor(0), 200u);
    EXPECT_EQ(page.Bench().Cursor(1), 700u);
    window->PageControl1->setCurrentWidget(window->tsTab);
    window->PageControl1->setCurrentWidget(window->tsChart);
    QApplication::processEvents();
    EXPECT_EQ(page.Bench().Cursor(0), 200u);
    EXPECT_EQ(page.CursorX(1), -1); // zoomed in on the middle: B is out of view
}

TEST(ChartBenchTest, ACursorDraggedByTheMouseFollowsIt) {
    auto window = Window();
    TChartPage& page = Page(*window);
    page.OpenBench(true);
    page.Bench().SetCursor(0, 300);
    const int from = page.CursorX(0);
    // The press is 2 px beside the line, so it also shows that a cursor can be caught without
    // hitting its exact column.
    Mouse(&page, QEvent::MouseButtonPress, from + 2, Qt::LeftButton, Qt::LeftButton);
    Mouse(&page, QEvent::MouseMove, from + 60, Qt::NoButton, Qt::LeftButton);
    Mouse(&page, QEvent::MouseButtonRelease, from + 60, Qt::LeftButton, Qt::NoButton);
    // The cursor settles on a sample, whose column may differ by one from the mouse's.
    EXPECT_NEAR(page.CursorX(0), from + 60, 1);
    EXPECT_GT(page.Bench().Cursor(0), 300u);
    EXPECT_FALSE(window->View().ChartZoom.Zoomed()); // a drag of a cursor is no band
}

TEST(ChartBenchTest, ALevelLineDraggedSetsTheLevel) {
    auto window = Window();
    TChartPage& page = Page(*window);
    page.OpenBench(true);
    page.Bench().SetLevels(8, 2);
    const TChartMapping& map = window->View().Chart.Mapping();
    // Like Mouse above, but with a free row and a fixed column, because a level line is dragged up
    // and down.
    const auto mouse = [&](QEvent::Type type, int y, Qt::MouseButton button,
                           Qt::MouseButtons buttons) {
        const QPointF at(map.PlotLeft + 200, y);
        QMouseEvent event(type, at, page.mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&page, &event);
    };
    // Pressed one row below the line of level 8, near enough to catch it.
    mouse(QEvent::MouseButtonPress, map.ValueToY(8) + 1, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, map.ValueToY(6.5), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, map.ValueToY(6.5), Qt::LeftButton, Qt::NoButton);
    // The level comes from a pixel row, so it meets 6.5 only to within a row's worth of value; the
    // other level must not move at all.
    EXPECT_NEAR(page.Bench().HighLevel(), 6.5, 0.03);
    EXPECT_EQ(page.Bench().LowLevel(), 2);
    EXPECT_TRUE(page.Bench().StatsLine().contains(
        QString::fromStdString("nad " + FormatFixed(page.Bench().HighLevel(), 2))));
    EXPECT_FALSE(window->View().ChartZoom.Zoomed()); // no band either
}

TEST(ChartBenchTest, StatisticsOfTheCursorsAndOfTheVisibleSpan) {
    auto window = Window();
    TChartPage& page = Page(*window);
    page.OpenBench(true);
    page.Bench().SetLevels(8.5, 0.5);
    const std::vector<TFSData>& r = window->Records();
    // The expected figures are computed over the whole recording; the last argument of the range
    // is the last sample itself, not one past it.
    const TRangeStats whole = RangeStats(r, window->View().ChartIndex(),
                                         window->View().ChartStats(), 0, r.size() - 1, 8.5, 0.5);
    EXPECT_EQ(page.Bench().StatsLine().toStdString(), StatsText(whole, false, 8.5, 0.5));
    // The samples are evenly spaced, so the one gap is the NaN that Window put in.
    EXPECT_EQ(whole.Gaps, 1u);
    // Zoomed: the samples of the visible span.
    Key(&page, Qt::Key_Plus);
    // One press halves the span around the middle, so about samples 250 to 750 remain.
    const auto [first, last] =
        SamplesInSpan(r, window->View().ChartIndex(), window->View().ChartZoom.Visible());
    EXPECT_NEAR(static_cast<double>(first), 250, 2);
    EXPECT_NEAR(static_cast<double>(last), 750, 2);
    EXPECT_EQ(page.Bench().StatsLine().toStdString(),
              StatsText(RangeStats(r, window->View().ChartIndex(), window->View().ChartStats(),
                                   first, last, 8.5, 0.5),
                        false, 8.5, 0.5));
    // Placed in reverse order and outside the zoomed span: the bench must sort them to 40 .. 120
    // and prefer their range to what is visible.
    page.Bench().SetCursor(0, 120);
    page.Bench().SetCursor(1, 40);
    EXPECT_EQ(page.Bench().StatsLine().toStdString(),
              StatsText(RangeStats(r, window->View().ChartIndex(), window->View().ChartStats(), 40,
                                   120, 8.5, 0.5),
                        true, 8.5, 0.5));
    // Input 3 is bit 3 of the samples, high for 3 of each 10: ten samples of 0.1 s make the period
    // of 1.000 s, and 3 / 10 the duty of 30.0 %.
    page.Bench().SetDigitalInput(3);
    EXPECT_EQ(page.Bench().DigitalLine().toStdString(),
              DigitalText(DigitalStats(r, window->View().ChartIndex(), window->View().ChartStats(),
                                       40, 120, 3),
                          3));
    EXPECT_TRUE(page.Bench().DigitalLine().contains(QStringLiteral("perioda 1.000 s")));
    EXPECT_TRUE(page.Bench().DigitalLine().contains(QStringLiteral("střída 30.0 %")));
}

TEST(ChartBenchTest, TracesFromThePanelRedrawTheChartWithTheirRows) {
    auto window = Window();
    TChartPage& page = Page(*window);
    page.OpenBench(true);
    // Read after the panel has opened, since the panel takes height from the chart and moves the
    // plot's bottom by itself.
    const int plotBottom = window->View().Chart.PlotBottom;
    // Bits 0 and 3 switch on two traces; the plot must give up exactly the height of their band,
    // and get it back when the mask returns to 0.
    page.Bench().SetTraces(0x09);
    EXPECT_EQ(window->View().Chart.Traces, 0x09);
    EXPECT_EQ(window->View().Chart.PlotBottom, plotBottom - TTraceRows::Band(0x09));
    page.Bench().SetTraces(0);
    EXPECT_EQ(window->View().Chart.PlotBottom, plotBottom);
}

TEST(ChartBenchTest, TheChartSavedAsPngAndPdfAndAFailureSaysWhy) {
    // The last of 800,000 samples is at 79,999.9 s, which is the 22:13:19.90 expected in the
    // description below.
    auto window = Window(800'000);
    window->setWindowTitle(QStringLiteral("DataSet #7 (x)"));
    TChartPage& page = Page(*window);
    page.OpenBench(true);
    page.Bench().SetCursor(0, 100000);
    page.Bench().SetCursor(1, 700000);
    page.Bench().SetTraces(0x01);
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("graf.png"));
    // SavePicture returns the reason of a failure, so an empty string is success. An empty size
    // asks for the picture as large as the chart shown.
    EXPECT_EQ(page.Bench().SavePicture(png, QSize()), QString());
    QImage saved(png);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), window->View().iChart.size());
    // The caption and the span shown, as the picture's own text (the chart draws no title).
    EXPECT_EQ(saved.text(QStringLiteral("Title")), QStringLiteral("DataSet #7 (x)"));
    EXPECT_EQ(saved.text(QStringLiteral("Description")),
              QString::fromUtf8("2008.12.31 00:00:00.00 – 2008.12.31 22:13:19.90"));
    // Saved over the first file, now at a size of the caller's choice.
    EXPECT_EQ(page.Bench().SavePicture(png, QSize(1920, 1080)), QString());
    EXPECT_EQ(QImage(png).size(), QSize(1920, 1080));

    const QString pdf = dir.filePath(QStringLiteral("graf.pdf"));
    EXPECT_EQ(page.Bench().SavePicture(pdf, QSize()), QString());
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Every PDF file opens with this signature.
    EXPECT_TRUE(file.read(5) == "%PDF-");
    file.seek(0);
    const QByteArray pdfBytes = file.readAll();
    // The title in the information dictionary: UTF-16 with its byte-order mark, brackets escaped.
    QByteArray title = QByteArrayLiteral("/Title (\xFE\xFF");
    for (const QChar c :
         QString::fromUtf8("DataSet #7 (x), 2008.12.31 00:00:00.00 – 2008.12.31 22:13:19.90")) {
        // Big-endian, high byte first. The escaping backslash goes between the two bytes, because
        // it must stand right before the bracket's own byte: "(" becomes 00 5C 28.
        title.append(char(c.unicode() >> 8));
        if (c == QChar('(') || c == QChar(')'))
            title.append('\\');
        title.append(char(c.unicode() & 0xFF));
    }
    // The closing bracket ends the PDF string, so a title with anything after the expected text
    // would not match.
    EXPECT_TRUE(pdfBytes.contains(title + ')'));
    // The drawn columns, not a million segments.
    EXPECT_LT(file.size(), 400'000);

    // The folder does not exist, so the file cannot be created; the save must give a reason and
    // leave nothing behind.
    const QString missing = dir.filePath(QStringLiteral("nowhere/graf.png"));
    EXPECT_FALSE(page.Bench().SavePicture(missing, QSize()).isEmpty());
    EXPECT_FALSE(QFile::exists(missing));
}

TEST(ChartBenchTest, TheWindowTakesTheIndexBuiltWhileTheSamplesArrived) {
    const std::vector<TFSData> all = Samples(100000);
    TRecordingBuilder builder;
    for (const TFSData& s : all)
        builder.Take(s);
    TRecording recording = builder.Finish();
    // The address of the blocks identifies the index: moving a vector keeps its storage, so
    // finding the same address in the window shows that the index was neither copied nor built
    // again.
    const TChartBlock* blocks = recording.Index().Blocks().data();
    TfDataSet window;
    window.SetRecording(std::move(recording));
    EXPECT_TRUE(window.View().ChartIndexReady()); // nothing left to build at the first showing
    window.resize(900, 600);
    window.show();
    window.PageControl1->setCurrentWidget(window.tsChart);
    QApplication::processEvents();
    EXPECT_EQ(window.View().ChartIndex().Blocks().data(), blocks);
    EXPECT_EQ(window.View().iChart, Plain(window));
}

// Events are handled between the checks because the result of the drawing reaches the page through
// the event loop. The wait ends after 60,000 passes of at least 1 ms, so a stuck worker cannot
// hang the test; it may therefore return while still busy, which a caller has to check. The last
// call handles what arrived at the very end.
void WaitForDrawing(TChartPage& page) {
    for (int i = 0; i < 60000 && page.Renderer().Busy(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QApplication::processEvents();
}

TEST(ChartRendererTest, ASlowDrawingGoesToAWorkerAndThePreviousPictureShowsMeanwhile) {
    // A clock restarting at the first time every 100 samples: drawn sample by sample.
    auto window = std::make_unique<TfDataSet>();
    std::vector<TFSData> samples = Samples(1'200'000);
    // The times run through the same 100 values again and again, so they do not rise over the
    // recording.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i].Time = StampAfterMidnight(static_cast<int64_t>(i % 100));
    window->SetRecords(std::move(samples));
    window->resize(900, 600);
    window->show();
    window->SetItemCount(static_cast<int>(window->Records().size()));
    TChartPage& page = Page(*window);
    window->PageControl1->setCurrentWidget(window->tsChart);
    // Checked right after the page is shown, before any events are handled, so the drawing cannot
    // have been delivered yet.
    ASSERT_TRUE(page.Renderer().Busy());
    EXPECT_TRUE(window->View().iChart.isNull()); // nothing drawn before: nothing shows yet
    WaitForDrawing(page);
    ASSERT_FALSE(page.Renderer().Busy());
    EXPECT_EQ(window->View().iChart.size(), page.ChartArea());
    EXPECT_EQ(window->View().iChart, Plain(*window));
    // Of the page's width 100 px are left for the margins beside the plot.
    EXPECT_EQ(window->View().Chart.PlotWidth, page.width() - 100);

    // Asked again while it draws: the last size wins, the picture until then the old one.
    const QImage before = window->View().iChart;
    // No events in between, so the first of them cannot have finished yet.
    window->resize(800, 500);
    // The second request comes while the first is still being drawn, and its size is the one that
    // must be in the final picture.
    window->resize(700, 450);
    ASSERT_TRUE(page.Renderer().Busy());
    // Until the new picture is delivered the bitmap keeps its old size, although the page is
    // already smaller.
    EXPECT_EQ(window->View().iChart.size(), before.size());
    WaitForDrawing(page);
    EXPECT_EQ(window->View().iChart.size(), page.ChartArea());
    EXPECT_EQ(window->View().iChart, Plain(*window));
    // Closing while it draws waits for it.
    window->resize(900, 600);
    QApplication::processEvents();
    // Destroys the window in the middle of a drawing that reads its records; the test passes if
    // this returns without a crash.
    window.reset();
}

TEST(ChartBenchTest, EveryNewControlIsNamedAndReachableByKeyboard) {
    auto window = Window();
    TChartPage& page = Page(*window);
    page.OpenBench(true);
    int controls = 0;
    // Searches at every depth, so controls nested in other widgets are covered too.
    for (QWidget* child : page.Bench().findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(child) ||
                             qobject_cast<QComboBox*>(child) ||
                             qobject_cast<QAbstractSpinBox*>(child);
        const auto* label = qobject_cast<QLabel*>(child);
        // A label counts only if it has an accessible name, as the read-out lines do; plain
        // captions need no focus and are skipped.
        if (!control && !(label && !label->accessibleName().isEmpty()))
            continue;
        ++controls;
        EXPECT_FALSE(child->accessibleName().isEmpty()) << child->metaObject()->className();
        // TabFocus is one bit of the policy, so a control that also takes the focus by a click
        // passes as well.
        EXPECT_TRUE(child->focusPolicy() & Qt::TabFocus) << child->accessibleName().toStdString();
    }
    // At least 19 in all; without this floor a panel with no controls would pass.
    EXPECT_GE(controls, 3 + 4 + 1 + 1 + 2 + 8);
}

} // namespace
