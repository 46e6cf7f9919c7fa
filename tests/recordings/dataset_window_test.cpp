// The dataset window: its pages and table settings, the row count, the wheel rule (as a table and
// on the real view, without scrolling it), MDI children closed one at a time, the caption, and
// the chart drawn when its page is shown or resized.

#include "ReportViewProbe.h"
#include "Samples.h"
#include "model/RecordingFeed.h"

#include "platform/Exception.h"
#include "recordings/ChartView.h"
#include "recordings/DataSetModel.h"
#include "recordings/ReportView.h"
#include "recordings/WheelSelection.h"
#include "recordings/uDataSet.h"

#include <QApplication>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollBar>
#include <QTabWidget>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// One row of the wheel table. Selected is -1 when no row is selected, Rows is the length of the
// list, a negative Delta is a turn towards the user, and Expected is the row WheelTargetRow must
// return, again with -1 for none.
struct TWheelCase {
    const char* Name;
    int Selected, Rows, Delta, Expected;
};

// Takes plain numbers and no window, so the rule is checked apart from the view that applies it.
class WheelRuleTest : public testing::TestWithParam<TWheelCase> {};

TEST_P(WheelRuleTest, TargetRow) {
    const TWheelCase& c = GetParam();
    EXPECT_EQ(WheelTargetRow(c.Selected, c.Rows, c.Delta), c.Expected);
}

// A delta of zero or less goes one row down and stops at Rows - 1; a positive one goes one row up
// and stops at row 0. From -1 a turn towards the user picks row 0 if there is one, while a turn
// away leaves -1. The size of the delta does not count: 15 takes row 1 to row 0, just as 120 takes
// row 3 to row 2.
INSTANTIATE_TEST_SUITE_P(Cases, WheelRuleTest,
                         testing::Values(TWheelCase{"TowardsUserNothingSelected", -1, 5, -120, 0},
                                         TWheelCase{"ZeroDeltaCountsAsTowards", -1, 5, 0, 0},
                                         TWheelCase{"TowardsUserMovesDown", 2, 5, -120, 3},
                                         TWheelCase{"TowardsUserAtLastRowStays", 4, 5, -120, 4},
                                         TWheelCase{"TowardsUserEmptyList", -1, 0, -120, -1},
                                         TWheelCase{"AwayMovesUp", 3, 5, 120, 2},
                                         TWheelCase{"AwayAtFirstRowStays", 0, 5, 120, 0},
                                         TWheelCase{"AwayNothingSelectedStays", -1, 5, 120, -1},
                                         TWheelCase{"AwayEmptyList", -1, 0, 120, -1},
                                         TWheelCase{"SmallHighResolutionStep", 1, 5, 15, 0}),
                         [](const testing::TestParamInfo<TWheelCase>& testInfo) {
                             // googletest builds the test name from this, so the names must be
                             // unique and hold only letters, digits and underscores.
                             return std::string(testInfo.param.Name);
                         });

// Makes count samples in rising time order, passing 0, 10, 20 and so on to StampAfterMidnight. The
// values repeat from 0 to 9, so sample 13 has the value 3. A row can be told by its index or
// stamp, but not by its value.
std::vector<TFSData> Samples(size_t count) {
    std::vector<TFSData> records;
    for (size_t i = 0; i < count; ++i)
        records.push_back(
            Sample(StampAfterMidnight(static_cast<int64_t>(i) * 10), static_cast<float>(i % 10)));
    return records;
}

// Runs the deletions that deleteLater has queued. Outside a running event loop processEvents does
// not carry out DeferredDelete events, so they are sent by name first, to every receiver;
// processEvents then handles what the deletions leave behind.
void ProcessDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

TEST(DataSetWindowTest, PagesAndTableSettings) {
    TfDataSet window;
    // The meta-object gives this name only if the class has its own Q_OBJECT; without it the name
    // of a base class would come back.
    EXPECT_STREQ(window.metaObject()->className(), "TfDataSet");
    ASSERT_EQ(window.PageControl1->count(), 2);
    EXPECT_EQ(window.PageControl1->tabText(0), QString("Tabulka"));
    EXPECT_EQ(window.PageControl1->tabText(1), QString("Graf"));
    EXPECT_EQ(window.PageControl1->currentWidget(), window.tsTab);
    EXPECT_EQ(window.PageControl1->widget(1), window.tsChart);

    // A read-only report list (TReportView has no editing); whole-row single selection is
    // checked on the painted rows by the wheel tests below.
    TReportView& view = *window.lView;
    EXPECT_EQ(view.model(), window.Model());
    EXPECT_TRUE(view.ShowGrid());
    // One fixed row height, never measured from the rows.
    EXPECT_EQ(view.RowHeight(), view.fontMetrics().height() + 4);
    EXPECT_EQ(view.header()->sectionResizeMode(0), QHeaderView::Interactive);
    // In pixels, 660 together, so a window 800 wide has room for all the columns.
    const int widths[] = {40, 135, 200, 75, 75, 75, 60};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(view.header()->sectionSize(c), widths[c]) << c;
    EXPECT_EQ(view.header()->count(), 7);
    EXPECT_EQ(view.model()->headerData(6, Qt::Horizontal).toString(), QString("AIN"));
}

TEST(DataSetWindowTest, ShowingTheWindowSetsTheRowCountFromTheSamples) {
    TfDataSet window;
    window.SetRecords(Samples(25));
    // Sets the shown count apart from the records: the 25 samples stay in the window while the
    // table reports no rows, so the 25 found after show() can only come from the samples.
    window.SetItemCount(0);
    EXPECT_EQ(window.Model()->rowCount(), 0);
    window.show();
    EXPECT_EQ(window.Model()->rowCount(), 25);
    window.SetRecords(Samples(40));
    window.SetItemCount(40);
    EXPECT_EQ(window.Model()->rowCount(), 40);
    // The first column holds the row's zero-based index as text, so the last of 40 rows reads 39.
    EXPECT_EQ(window.Model()->data(window.Model()->index(39, 0)).toString(), QString("39"));
}

TEST(DataSetWindowTest, SetRecordsShowsEverySample) {
    TfDataSet window;
    window.resize(800, 400);
    window.show();
    // No SetItemCount follows here: SetRecords alone must bring the row count up to date, both
    // when the list grows to 12 and when it shrinks to 3.
    window.SetRecords(Samples(12));
    EXPECT_EQ(window.Records().size(), 12u);
    EXPECT_EQ(window.Model()->rowCount(), 12);
    window.SetRecords(Samples(3));
    EXPECT_EQ(window.Model()->rowCount(), 3);
    EXPECT_EQ(window.Model()->data(window.Model()->index(2, 0)).toString(), QString("2"));
    // Rows 0 to 2 are left, so a model index for row 3 must come back invalid although that row
    // existed a moment ago.
    EXPECT_FALSE(window.Model()->index(3, 0).isValid());
}

// Gives each wheel test a fresh visible window with 200 rows, far more than fit into 400 pixels of
// height, so that there is room to scroll and a change of the scroll position can be seen.
class DataSetWheelTest : public testing::Test {
protected:
    void SetUp() override {
        Window.SetRecords(Samples(200));
        Window.resize(800, 400); // all seven columns on screen
        Window.show();
        Window.SetItemCount(200);
    }
    // The selected row, or -1 when there is none.
    int Selected() const { return Window.lView->SelectedRow(); }
    int Scroll() const { return Window.lView->verticalScrollBar()->value(); }
    TfDataSet Window;
};

// Calls the handler directly, without a Qt event, so the steps show the handler's own effect: from
// -1 to 0, held at 0, down to 2, back to 1.
TEST_F(DataSetWheelTest, MovesTheSelectionOneRowWithinTheRows) {
    ASSERT_EQ(Selected(), -1);
    Window.FormMouseWheel(120); // away, nothing selected: nothing
    EXPECT_EQ(Selected(), -1);
    Window.FormMouseWheel(-120);
    EXPECT_EQ(Selected(), 0);
    Window.FormMouseWheel(120); // at row 0
    EXPECT_EQ(Selected(), 0);
    Window.FormMouseWheel(-120);
    Window.FormMouseWheel(-120);
    EXPECT_EQ(Selected(), 2);
    Window.FormMouseWheel(120);
    EXPECT_EQ(Selected(), 1);
    // The whole row is selected, and only that row.
    EXPECT_EQ(HighlightedColumns(*Window.lView, 1), 7);
    EXPECT_EQ(HighlightedColumns(*Window.lView, 2), 0);
    Window.lView->SetSelectedRow(199);
    Window.FormMouseWheel(-120); // at the last row
    EXPECT_EQ(Selected(), 199);
}

TEST_F(DataSetWheelTest, TheHandlerDoesNotScrollTheList) {
    Window.lView->verticalScrollBar()->setValue(0);
    // Row 150 is far below the screen while the list stands at the top. If the handler brought the
    // selection into view, the scroll value would have to leave 0.
    Window.lView->SetSelectedRow(150);
    ASSERT_EQ(Scroll(), 0);
    Window.FormMouseWheel(-120);
    EXPECT_EQ(Selected(), 151);
    EXPECT_EQ(Scroll(), 0);
}

// Sends real events to the viewport, which is where Qt delivers wheel input for a scroll area. One
// event must do two things: move the selection by the rule and then go on to Qt's normal
// scrolling.
TEST_F(DataSetWheelTest, AWheelEventMovesTheSelectionAndStillScrollsTheView) {
    QWidget* viewport = Window.lView->viewport();
    const QPointF at(20, 20);
    // The angle delta of -120 is one notch towards the user; the pixel delta stays empty.
    QWheelEvent towards(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &towards);
    EXPECT_EQ(Selected(), 0);
    EXPECT_GT(Scroll(), 0); // Qt's own wheel scrolling followed

    // Scroll phases carry no turn of the wheel.
    QWheelEvent phase(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 0), Qt::NoButton,
                      Qt::NoModifier, Qt::ScrollEnd, false);
    // The rule counts a zero delta as a turn towards the user, so passing this event on to it
    // would select row 1. Row 0 staying selected shows that events without a turn are held back
    // before the rule.
    QApplication::sendEvent(viewport, &phase);
    EXPECT_EQ(Selected(), 0);
}

// A download's samples shown while they arrive: the table grows by rows (the selection stays),
// the chart follows, and the finished recording is what arrived.
TEST(DataSetWindowTest, TheWindowGrowsWhileTheSamplesArrive) {
    TfDataSet window;
    window.resize(800, 400);
    window.show();
    const std::vector<TFSData> all = Samples(700);
    TRecordingFeed feed;
    // Announces more samples than the test delivers, which is what makes the recording incomplete
    // at the end.
    feed.Announce(1000);
    for (size_t i = 0; i < 300; ++i)
        feed.Take(all[i]);
    // Collect returns how many samples it has newly taken over, not the total: 300 here and 700 -
    // 300 = 400 the next time.
    EXPECT_EQ(window.Collect(feed), 300u);
    EXPECT_TRUE(window.Collecting());
    EXPECT_EQ(window.Model()->rowCount(), 300);
    // Selected between the two batches on purpose: a model reset would clear the selection, so row
    // 120 is kept only if the new rows are reported as insertions.
    window.lView->SetSelectedRow(120);
    // The chart page must be current before the second batch, so that Collect has a visible chart
    // to redraw.
    window.PageControl1->setCurrentWidget(window.tsChart);
    // QImage shares its pixels until one copy is written to, so this copy keeps the first drawing
    // when the chart is drawn again.
    const QImage early = window.View().iChart;
    for (size_t i = 300; i < all.size(); ++i)
        feed.Take(all[i]);
    EXPECT_EQ(window.Collect(feed), 400u);
    EXPECT_EQ(window.Model()->rowCount(), 700);
    EXPECT_EQ(window.lView->SelectedRow(), 120);
    EXPECT_EQ(window.View().ChartIndex().Count(), 700u);
    EXPECT_NE(window.View().iChart, early); // drawn again with the new samples
    window.FinishCollecting();
    EXPECT_FALSE(window.Collecting());
    EXPECT_TRUE(window.Recording().Incomplete()); // 700 of the 1000 announced
    EXPECT_EQ(window.Model()->rowCount(), 700);
    EXPECT_EQ(window.Model()->data(window.Model()->index(699, 0)).toString(), QString("699"));
    EXPECT_EQ(window.Records()[699].Time.Hundredths, all[699].Time.Hundredths);
}

// The windows are made with new and never deleted here: once shown in the area, closing has to
// free them. The QPointers turn null when their object is destroyed, which makes the freeing
// visible without touching freed memory.
TEST(DataSetWindowTest, ClosingOneChildFreesItAndLeavesTheOthers) {
    QMdiArea area;
    area.resize(800, 600);
    area.show();
    auto* first = new TfDataSet;
    first->SetRecords(Samples(3));
    first->setWindowTitle("DataSet #0");
    QPointer<QMdiSubWindow> firstFrame = first->ShowInMdiArea(area);
    auto* second = new TfDataSet;
    second->SetRecords(Samples(5));
    second->setWindowTitle("DataSet #0 (2008.12.31 00:00:00.00)");
    QPointer<QMdiSubWindow> secondFrame = second->ShowInMdiArea(area);
    EXPECT_TRUE(secondFrame->isMaximized());
    EXPECT_EQ(secondFrame->windowTitle(), QString("DataSet #0 (2008.12.31 00:00:00.00)"));
    QPointer<TfDataSet> firstWindow = first;

    // Closing the frame must take the dataset window inside it along. The deletion is deferred, so
    // both pointers are checked only after ProcessDeletes.
    firstFrame->close();
    ProcessDeletes();
    EXPECT_TRUE(firstFrame.isNull());
    EXPECT_TRUE(firstWindow.isNull());
    ASSERT_FALSE(secondFrame.isNull());
    EXPECT_EQ(area.subWindowList().size(), 1);
    EXPECT_EQ(second->Records().size(), 5u);

    QPointer<TfDataSet> secondWindow = second;
    // The other way round: the close starts at the inner window, and its frame must leave the area
    // too.
    second->CloseWindow();
    ProcessDeletes();
    EXPECT_TRUE(secondWindow.isNull());
    EXPECT_TRUE(area.subWindowList().empty());
}

TEST(DataSetWindowTest, TheChartIsDrawnWhenItsPageIsShownAndResized) {
    TfDataSet window;
    window.SetRecords(Samples(50));
    window.resize(700, 500);
    window.show();
    window.SetItemCount(50);
    EXPECT_TRUE(window.View().iChart.isNull()); // the table shows first; nothing drawn yet
    // No events are processed before the checks, so the page change itself must draw the chart.
    window.PageControl1->setCurrentWidget(window.tsChart);
    EXPECT_EQ(window.View().iChart.size(), window.tsChart->size());
    EXPECT_EQ(window.View().iChart.pixel(0, 0), qRgb(255, 255, 255));
    // The plot is 100 pixels narrower than the page: a page 690 wide leaves 590 for it.
    EXPECT_EQ(window.View().Chart.PlotWidth, window.tsChart->width() - 100);

    window.resize(900, 650);
    // The new size reaches the page through layout and resize events, so these must run before the
    // image is compared.
    QApplication::processEvents();
    EXPECT_EQ(window.View().iChart.size(), window.tsChart->size());
    EXPECT_EQ(window.View().Chart.PlotWidth, window.tsChart->width() - 100);
}

TEST(DataSetWindowTest, TheIndexIsBuiltOnceAndARejectedStampThrows) {
    TfDataSet window;
    window.SetRecords(Samples(10));
    window.SetItemCount(10);
    // The address of the block storage stands for the index itself: getting the same address again
    // shows that the index was kept between calls.
    const TChartBlock* first = window.View().ChartIndex().Blocks().data();
    EXPECT_EQ(window.View().ChartIndex().Blocks().data(), first);
    EXPECT_EQ(window.View().ChartIndex().Count(), 10u);

    TfDataSet broken;
    std::vector<TFSData> samples = Samples(3);
    // Out of range for an hour either way, as the number 37 or as the digits 25.
    samples[1].Time.Hour = 0x25;
    broken.SetRecords(std::move(samples));
    broken.SetItemCount(3);
    broken.resize(400, 300);
    // This window is never shown, so the page gets its size by hand and the show handler is called
    // directly. That lets the exception reach the test; Qt does not support exceptions passing
    // through its event loop.
    broken.tsChart->resize(400, 300);
    EXPECT_THROW(broken.tsChartShow(), EConvertError);
    // The failure must come before an image is stored, so no half-drawn chart is left.
    EXPECT_TRUE(broken.View().iChart.isNull());
}

} // namespace
