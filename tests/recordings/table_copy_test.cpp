// Copying from the dataset window's table: rows chosen as a range with Shift, Ctrl and a drag,
// or as the chart's cursors' span, go to the clipboard as tab-separated text under a header
// line, with the system's decimal separator, in slices that keep the window answering.

#include "Samples.h"

#include "recordings/ChartBench.h"
#include "recordings/ChartPage.h"
#include "recordings/ReportView.h"
#include "recordings/TableCopy.h"
#include "recordings/uDataSet.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Ramp derives each field from the sample's index, so the tests can work out the expected text of
// a row from its number. The text functions are checked against literals first; the window tests
// then send mouse and key events to a shown window and build the expected clipboard with those
// same functions. The last test drives TTableCopy without a window, turning the event loop until
// it is no longer busy.
std::vector<TFSData> Ramp(size_t count) {
    std::vector<TFSData> samples;
    // Row i lies i hundredths of a second after midnight; the cast wraps the digital byte to 0 at
    // row 256.
    for (size_t i = 0; i < count; ++i)
        samples.push_back(Sample(StampAfterMidnight(static_cast<int64_t>(i)),
                                 static_cast<float>(i) / 4 - 1, i % 2 ? 2 : 1, 0, 0,
                                 static_cast<uint8_t>(i)));
    return samples;
}

// Ends with its own newline, so that row text can be appended to it directly.
const char* const Header = "Index\tTime\tTrigger\tExt Rising\tExt Falling\tDIN\tAIN\n";

TEST(TableCopyText, CellsAsTheTableShowsThemWithTheSystemsDecimal) {
    const std::vector<TFSData> samples = Ramp(3);
    EXPECT_EQ(TableHeaderText(), Header);
    // The arguments are the first sample, the number of rows and the index printed for the first
    // of them. Row 2 gives 2 / 4 - 1 = -0.500. The index does not follow from the pointer: the
    // call below prints 41 for the second sample.
    EXPECT_EQ(TableRowsText(samples.data(), 3, 0, '.'),
              "0\t2008.12.31 00:00:00.00\tIMM\t#B00000000\t#B00000000\t#B00000000\t-1.000\n"
              "1\t2008.12.31 00:00:00.01\tTIM\t#B00000000\t#B00000000\t#B00000001\t-0.750\n"
              "2\t2008.12.31 00:00:00.02\tIMM\t#B00000000\t#B00000000\t#B00000010\t-0.500\n");
    // Only the numbers take the comma; the time stamp keeps its points.
    EXPECT_EQ(TableRowsText(samples.data() + 1, 1, 41, ','),
              "41\t2008.12.31 00:00:00.01\tTIM\t#B00000000\t#B00000000\t#B00000001\t-0,750\n");
}

class TableCopy : public testing::Test {
protected:
    void SetUp() override {
        Window = std::make_unique<TfDataSet>();
        Window->SetRecords(Ramp(1000));
        Window->resize(1000, 700);
        Window->show();
        Window->SetItemCount(1000);
        // Key events go to the focused widget, so the window has to be active before the table
        // takes the focus.
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
        Window->lView->setFocus();
    }
    // A point on row `row` of the table, in the window's coordinates.
    QPoint RowPoint(int row) const {
        TReportView& view = *Window->lView;
        const QRect rect = view.RowRect(row);
        // Click sends its events to the top-level window, so the viewport's position has to be
        // mapped up to it.
        return view.viewport()->mapTo(Window.get(), QPoint(60, rect.center().y()));
    }
    void Click(int row, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(Window->windowHandle(), Qt::LeftButton, modifiers, RowPoint(row));
    }
    std::unique_ptr<TfDataSet> Window;
};

TEST_F(TableCopy, ShiftCtrlAndADragSelectRanges) {
    TReportView& view = *Window->lView;
    Click(2);
    // SelectedRange gives the lower row first whichever way the selection was made; SelectedRow is
    // the end that moves.
    EXPECT_EQ(view.SelectedRange(), std::make_pair(2, 2));
    Click(5, Qt::ShiftModifier);
    EXPECT_EQ(view.SelectedRange(), std::make_pair(2, 5));
    EXPECT_EQ(view.SelectedRow(), 5);
    QTest::keyClick(Window->windowHandle(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view.SelectedRange(), std::make_pair(2, 6));
    QTest::keyClick(Window->windowHandle(), Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(Window->windowHandle(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(view.SelectedRange(), std::make_pair(2, 4));
    // Ctrl extends from the anchor as Shift does. The anchor is still row 2, so the range turns
    // over to 0..2 and its moving end is now row 0.
    Click(0, Qt::ControlModifier);
    EXPECT_EQ(view.SelectedRange(), std::make_pair(0, 2));
    // An arrow alone goes back to one row.
    QTest::keyClick(Window->windowHandle(), Qt::Key_Down);
    // Counted from the moving end, row 0, not from the anchor at row 2.
    EXPECT_EQ(view.SelectedRange(), std::make_pair(1, 1));

    // A drag from row 7 up to row 3.
    QTest::mousePress(Window->windowHandle(), Qt::LeftButton, {}, RowPoint(7));
    QTest::mouseMove(Window->windowHandle(), RowPoint(5));
    QTest::mouseMove(Window->windowHandle(), RowPoint(3));
    QTest::mouseRelease(Window->windowHandle(), Qt::LeftButton, {}, RowPoint(3));
    EXPECT_EQ(view.SelectedRange(), std::make_pair(3, 7));
    EXPECT_EQ(view.SelectedRow(), 3);
}

TEST_F(TableCopy, TheKeysCopyTheRangeUnderAHeaderLine) {
    const QKeySequence shortcuts[] = {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
                                      QKeySequence(Qt::CTRL | Qt::Key_Insert)};
    for (const QKeySequence& keys : shortcuts) {
        // Emptied on each pass, so that the second shortcut cannot pass on the text the first one
        // left.
        QApplication::clipboard()->clear();
        Click(4);
        Click(2, Qt::ShiftModifier);
        // Set up before the keys are sent, since the copy may finish while they are handled. For
        // the same reason the count is looked at before waiting: wait only notices a signal that
        // comes after it starts.
        QSignalSpy copied(&Window->RowCopy(), &TTableCopy::Copied);
        QTest::keySequence(Window->windowHandle(), keys);
        ASSERT_TRUE(copied.count() > 0 || copied.wait(5000)) << keys.toString().toStdString();
        // Ramp depends only on the index, so these equal the window's first five records. Rows 2
        // to 4 are expected in ascending order although they were chosen upwards from row 4.
        const std::vector<TFSData> samples = Ramp(5);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
                  Header + TableRowsText(samples.data() + 2, 3, 2, '.'));
    }
}

TEST_F(TableCopy, SelectsTheCursorsSpan) {
    auto& page = *static_cast<TChartPage*>(Window->tsChart);
    Window->PageControl1->setCurrentWidget(Window->tsChart);
    QApplication::processEvents();
    QTest::keyClick(Window->windowHandle(), Qt::Key_1);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(Window->windowHandle(), Qt::Key_Left);
    QTest::keyClick(Window->windowHandle(), Qt::Key_2);
    const size_t a = page.Bench().Cursor(0), b = page.Bench().Cursor(1);
    // SIZE_MAX has to be ruled out first: adding 5 to it would wrap round to 4.
    ASSERT_NE(a, SIZE_MAX);
    ASSERT_EQ(b, a + 5);
    Window->actSelectCursors->trigger();
    EXPECT_EQ(Window->lView->SelectedRange(), std::make_pair(int(a), int(b)));
}

// A million rows are written in slices: the GUI thread gets its events between them.
TEST(TableCopyLong, AMillionRowsGoInSlices) {
    const std::vector<TFSData> samples = Ramp(1'000'000);
    TTableCopy copy;
    QSignalSpy copied(&copy, &TTableCopy::Copied);
    // The last row is inclusive, hence size() - 1.
    copy.Start(samples, 0, samples.size() - 1, ',');
    EXPECT_TRUE(copy.Busy());
    int slices = 0;
    // The limit makes a copy that never finishes fail the test instead of hanging it.
    while (copy.Busy() && slices < 100000) {
        QApplication::processEvents();
        ++slices;
    }
    ASSERT_EQ(copied.count(), 1);
    EXPECT_EQ(copied.front().front().toInt(), 1'000'000);
    EXPECT_GT(slices, 2);
    const QString text = QApplication::clipboard()->text();
    // One newline for each row and one for the header line.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 1'000'001);
    // Row 999999 gives 999999 / 4 - 1 = 249998.75, which a float holds exactly.
    EXPECT_TRUE(text.endsWith(QStringLiteral("\t249998,750\n")));
}

} // namespace
