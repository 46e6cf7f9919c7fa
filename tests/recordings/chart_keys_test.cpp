// The chart's keys work as soon as the Graf page shows, however it was reached: no click on the
// plot first.

#include "Samples.h"

#include "recordings/ChartBench.h"
#include "recordings/ChartPage.h"
#include "recordings/ReportView.h"
#include "recordings/uDataSet.h"

#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Opens a recording window, brings up the chart page by one of three kinds of user input, then
// types 1, Right and 2 and expects both cursors to be placed. Keys are sent to the window, not to
// the page, so they reach whichever widget holds the focus; the test passes only if showing the
// page has moved the focus there.
enum class TReach { CtrlTabFromTheTable, ArrowOnTheTabBar, TabClicked };

struct TReachCase {
    const char* Name;
    TReach Reach;
};

class ChartKeys : public testing::TestWithParam<TReachCase> {};

TEST_P(ChartKeys, OneAndTwoPlaceTheCursorsRightAfterThePageShows) {
    auto window = std::make_unique<TfDataSet>();
    std::vector<TFSData> samples;
    for (int i = 0; i < 1000; ++i)
        samples.push_back(Sample(StampAfterMidnight(i * 10), static_cast<float>(i % 100) / 10));
    window->SetRecords(std::move(samples));
    window->resize(1000, 700);
    window->show();
    window->SetItemCount(1000);
    window->activateWindow();
    // Focus follows the active window, so without activation the keys below would prove nothing;
    // the test stops here instead.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTabBar* tabs = window->PageControl1->tabBar();
    switch (GetParam().Reach) {
    case TReach::CtrlTabFromTheTable:
        window->lView->setFocus();
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab, Qt::ControlModifier);
        break;
    case TReach::ArrowOnTheTabBar:
        // The tab bar holds the focus when the page changes, so the page has to take it over for
        // the later keys.
        tabs->setFocus();
        QTest::keyClick(window->windowHandle(), Qt::Key_Right);
        break;
    case TReach::TabClicked:
        // A window just opened whose focus is nowhere in particular.
        if (QWidget* focused = window->focusWidget())
            focused->clearFocus();
        // tabRect is in the tab bar's coordinates and the click goes to the window, hence the
        // mapping. Tab 1 is the chart's.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          tabs->mapTo(window.get(), tabs->tabRect(1).center()));
        break;
    }
    QApplication::processEvents();
    // An assertion, because the cursor checks mean nothing on another page.
    ASSERT_EQ(window->PageControl1->currentWidget(), window->tsChart);

    auto& page = *static_cast<TChartPage*>(window->tsChart);
    QTest::keyClick(window->windowHandle(), Qt::Key_1);
    QTest::keyClick(window->windowHandle(), Qt::Key_Right);
    QTest::keyClick(window->windowHandle(), Qt::Key_2);
    // SIZE_MAX stands for a cursor not placed.
    EXPECT_NE(page.Bench().Cursor(0), SIZE_MAX);
    EXPECT_NE(page.Bench().Cursor(1), SIZE_MAX);
}

INSTANTIATE_TEST_SUITE_P(Reached, ChartKeys,
                         testing::Values(TReachCase{"CtrlTab", TReach::CtrlTabFromTheTable},
                                         TReachCase{"TabBarArrow", TReach::ArrowOnTheTabBar},
                                         TReachCase{"TabClicked", TReach::TabClicked}),
                         [](const testing::TestParamInfo<TReachCase>& testInfo) {
                             return std::string(testInfo.param.Name);
                         });

} // namespace
