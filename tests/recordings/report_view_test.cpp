// TReportView: only the rows on screen are asked for, even of 10,000,000; scrolling to the end
// shows the last row; keyboard and click selection of whole rows; selecting without scrolling;
// the selection following the model's changes; the horizontal scroll in pixels.

#include "ReportViewProbe.h"

#include "recordings/ReportView.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

// A table of any length whose cells are made up when asked, noting which rows were asked for.
class TCountingModel : public QAbstractTableModel {
public:
    explicit TCountingModel(int rows) : Rows(rows) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : Rows;
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : 7;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Noted before the role check, so a request for any role counts as asking for the row.
        AskedRows.insert(index.row());
        if (role != Qt::DisplayRole)
            return {};
        return QStringLiteral("r%1c%2").arg(index.row()).arg(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
            return {};
        return QStringLiteral("Col %1").arg(section);
    }

    mutable std::set<int> AskedRows;

private:
    int Rows;
};

// Holds a view and its counting model. Nothing is open until a test calls Open with its row count.
// View is declared last and so destroyed before the model it shows.
class ReportViewTest : public testing::Test {
protected:
    void Open(int rows) {
        Model = std::make_unique<TCountingModel>(rows);
        View = std::make_unique<TReportView>();
        View->setModel(Model.get());
        // Seven columns of 60 pixels make 420, which leaves free space to the right of them in a
        // view 500 wide.
        for (int c = 0; c < 7; ++c) // all seven fit on the screen
            View->header()->resizeSection(c, 60);
        View->resize(500, 300);
        View->show();
        // Lets the first layout and painting finish, so they are not mixed up with what a test
        // triggers later.
        QApplication::processEvents();
    }
    // What painting the viewport now asks of the model.
    std::set<int> Paint() {
        Model->AskedRows.clear();
        // grab() draws the whole viewport at once, so the rows noted afterwards are those a full
        // repaint needs.
        const QPixmap painted = View->viewport()->grab();
        EXPECT_FALSE(painted.isNull());
        return Model->AskedRows;
    }
    // The full height of the row must be inside; a row cut off at the bottom edge does not count.
    bool WhollyVisible(int row) const { return View->viewport()->rect().contains(Rect(row)); }
    // The row's rectangle cut down to one pixel of width, so that the check above depends on
    // height alone. It works while the list is not scrolled sideways, since RowRect moves left
    // with the columns.
    QRect Rect(int row) const {
        QRect rect = View->RowRect(row);
        rect.setWidth(1); // the columns may run past the viewport's right edge
        return rect.translated(1, 0);
    }

    std::unique_ptr<TCountingModel> Model;
    std::unique_ptr<TReportView> View;
};

TEST_F(ReportViewTest, TenMillionRowsAskOnlyForTheRowsOnScreen) {
    Open(10'000'000);
    EXPECT_EQ(View->RowCount(), 10'000'000);
    // Opening and showing asked for no row below the screen.
    for (int row : Model->AskedRows)
        EXPECT_LE(row, View->PageRows()) << row;

    const std::set<int> asked = Paint();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(*asked.begin(), 0);
    // The whole rows that fit plus the one cut off at the bottom.
    EXPECT_LE(*asked.rbegin(), View->PageRows());
    // With 14 whole rows on a page, the last row asked for is 13 if they fill it exactly, or 14 if
    // part of another one shows.
    EXPECT_GE(*asked.rbegin(), View->PageRows() - 1);
    // Guards the bounds above, which would say little about a page of only a few rows.
    EXPECT_GT(View->PageRows(), 3);
}

TEST_F(ReportViewTest, ScrollingToTheEndShowsTheLastRow) {
    constexpr int rows = 10'000'000;
    Open(rows);
    View->verticalScrollBar()->setValue(View->verticalScrollBar()->maximum());
    // The scroll bar counts rows, not pixels. With 14 rows to a page its maximum is 9,999,986,
    // which puts the last row at the bottom with no empty space below.
    EXPECT_EQ(View->TopRow(), rows - View->PageRows());
    EXPECT_TRUE(WhollyVisible(rows - 1));
    std::set<int> asked = Paint();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(*asked.rbegin(), rows - 1);
    EXPECT_EQ(*asked.begin(), rows - View->PageRows());

    // End from the top selects the last row and brings it on screen.
    View->verticalScrollBar()->setValue(0);
    QTest::keyClick(View.get(), Qt::Key_End);
    EXPECT_EQ(View->SelectedRow(), rows - 1);
    EXPECT_TRUE(WhollyVisible(rows - 1));
    EXPECT_EQ(HighlightedColumns(*View, rows - 1), 7);
    asked = Paint();
    EXPECT_EQ(*asked.rbegin(), rows - 1);
    // A lower bound that accepts one row above the page, unlike the exact check after scrolling by
    // the bar.
    EXPECT_GE(*asked.begin(), rows - View->PageRows() - 1);
}

TEST_F(ReportViewTest, ASelectionChangeRepaintsOnlyTheTwoRows) {
    Open(1000);
    View->SetSelectedRow(2);
    Paint();
    // Starts the count after row 2 has been drawn as selected, so what follows comes from the next
    // change alone.
    Model->AskedRows.clear();
    View->SetSelectedRow(5);
    QApplication::processEvents(); // the pending update paints
    // Row 2 loses its highlight and row 5 gains it. A repaint of the whole viewport would ask for
    // the other visible rows as well.
    EXPECT_EQ(Model->AskedRows, (std::set<int>{2, 5}));
}

// One key press. Start is the row selected before it, -1 for none. The row expected after it is
// Expected + Pages * PageRows, because the size of a page depends on the font: PageDown from 5
// with 14 rows to a page gives 5 + 14 = 19.
struct TKeyCase {
    const char* Name;
    int Start;
    Qt::Key Key;
    int Expected; // plus Pages times the page
    int Pages;
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class ReportViewKeyTest : public ReportViewTest, public testing::WithParamInterface<TKeyCase> {};

TEST_P(ReportViewKeyTest, MovesTheSelectionAndShowsIt) {
    const TKeyCase& c = GetParam();
    Open(1000);
    View->SetSelectedRow(c.Start);
    // Setting the selection does not scroll, so the start row is brought on screen separately.
    View->ScrollTo(c.Start);
    // Created after the start row is set, so it counts only what the key causes.
    QSignalSpy changed(View.get(), &TReportView::SelectionChanged);
    QTest::keyClick(View.get(), c.Key);
    const int expected = c.Expected + c.Pages * View->PageRows();
    EXPECT_EQ(View->SelectedRow(), expected);
    EXPECT_TRUE(WhollyVisible(expected));
    // A key that leaves the selection where it was, such as Up at row 0, must not send the signal.
    EXPECT_EQ(changed.count(), expected == c.Start ? 0 : 1);
    EXPECT_EQ(HighlightedColumns(*View, expected), 7);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ReportViewKeyTest,
    testing::Values(TKeyCase{"DownNothingSelected", -1, Qt::Key_Down, 0, 0},
                    TKeyCase{"UpNothingSelected", -1, Qt::Key_Up, 0, 0},
                    TKeyCase{"EndNothingSelected", -1, Qt::Key_End, 999, 0},
                    TKeyCase{"Down", 5, Qt::Key_Down, 6, 0}, TKeyCase{"Up", 5, Qt::Key_Up, 4, 0},
                    TKeyCase{"UpAtTheFirstRow", 0, Qt::Key_Up, 0, 0},
                    TKeyCase{"DownAtTheLastRow", 999, Qt::Key_Down, 999, 0},
                    TKeyCase{"DownOffTheScreen", 12, Qt::Key_Down, 13, 0},
                    TKeyCase{"PageDown", 5, Qt::Key_PageDown, 5, 1},
                    TKeyCase{"PageDownStopsAtTheEnd", 995, Qt::Key_PageDown, 999, 0},
                    TKeyCase{"PageUp", 500, Qt::Key_PageUp, 500, -1},
                    TKeyCase{"PageUpStopsAtTheTop", 3, Qt::Key_PageUp, 0, 0},
                    TKeyCase{"Home", 500, Qt::Key_Home, 0, 0},
                    TKeyCase{"End", 5, Qt::Key_End, 999, 0}),
    [](const testing::TestParamInfo<TKeyCase>& testInfo) {
        return std::string(testInfo.param.Name);
    });

// The keys that go to the first or last row have no row to go to here, so the selection must stay
// at -1.
TEST_F(ReportViewTest, KeysOnAnEmptyListSelectNothing) {
    Open(0);
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_End, Qt::Key_PageDown, Qt::Key_Home})
        QTest::keyClick(View.get(), key);
    EXPECT_EQ(View->SelectedRow(), -1);
    EXPECT_TRUE(Paint().empty());
}

TEST_F(ReportViewTest, AClickSelectsTheWholeRowAndOnlyIt) {
    Open(1000);
    QSignalSpy changed(View.get(), &TReportView::SelectionChanged);
    // Mouse events go to the viewport, whose coordinates RowRect uses.
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, View->RowRect(3).center());
    EXPECT_EQ(View->SelectedRow(), 3);
    ASSERT_EQ(changed.count(), 1);
    // The signal carries the newly selected row as its first argument.
    EXPECT_EQ(changed.first().first().toInt(), 3);
    EXPECT_EQ(HighlightedColumns(*View, 3), 7);

    // Right of the last column still picks the row.
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {},
                      QPoint(450, View->RowRect(5).center().y()));
    // The columns end at 420, so the click at x = 450 hit no cell; the row is found from y alone.
    EXPECT_EQ(View->SelectedRow(), 5);
    EXPECT_EQ(HighlightedColumns(*View, 3), 0);
    EXPECT_EQ(HighlightedColumns(*View, 4), 0);
    EXPECT_EQ(HighlightedColumns(*View, 5), 7);
    EXPECT_EQ(View->TopRow(), 0); // a row on screen is not scrolled to

    // Another button selects nothing.
    QTest::mouseClick(View->viewport(), Qt::RightButton, {}, View->RowRect(7).center());
    EXPECT_EQ(View->SelectedRow(), 5);
    // Neither does a double click or F2 open an editor: the list is read-only.
    QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, View->RowRect(5).center());
    QTest::keyClick(View.get(), Qt::Key_F2);
    // Qt's item views place an editor as a child widget of the viewport, so having no children
    // there means no editor was opened.
    EXPECT_TRUE(View->viewport()->findChildren<QWidget*>().isEmpty());
}

TEST_F(ReportViewTest, AClickBelowTheLastRowKeepsTheSelection) {
    Open(3);
    View->SetSelectedRow(1);
    // Only rows 0 to 2 exist. RowRect(6) still gives the place where such a row would be, which
    // serves here as a point below the list.
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, View->RowRect(6).center());
    EXPECT_EQ(View->SelectedRow(), 1);
    EXPECT_EQ(View->RowAt(View->RowRect(6).center().y()), -1);
}

TEST_F(ReportViewTest, SettingTheSelectionDoesNotScroll) {
    Open(1000);
    View->SetSelectedRow(900);
    EXPECT_EQ(View->SelectedRow(), 900);
    EXPECT_EQ(View->TopRow(), 0);
    EXPECT_EQ(HighlightedColumns(*View, 0), 0);
    // A row past the end is ignored and the old selection stays, whereas -1 is accepted and clears
    // it.
    View->SetSelectedRow(1000); // no such row
    EXPECT_EQ(View->SelectedRow(), 900);
    View->SetSelectedRow(-1);
    EXPECT_EQ(View->SelectedRow(), -1);
    View->ScrollTo(900);
    EXPECT_TRUE(WhollyVisible(900));
    // Coming from above, ScrollTo goes no further than needed, so row 900 becomes the last whole
    // row: with 14 to a page the top is 887.
    EXPECT_EQ(View->TopRow(), 900 - View->PageRows() + 1);
}

// Follows the row holding "b" through an insertion, a sort, its own removal and a reset. The
// selection belongs to the row's content and not to its number.
TEST(ReportViewModelTest, TheSelectionFollowsTheModel) {
    QStandardItemModel model(0, 3);
    for (const char* name : {"e", "b", "d", "a", "c"})
        model.appendRow(new QStandardItem(QString(name)));
    TReportView view;
    view.resize(400, 300);
    view.setModel(&model);
    view.show();
    QSignalSpy changed(&view, &TReportView::SelectionChanged);
    EXPECT_EQ(view.RowCount(), 5);
    view.SetSelectedRow(1); // "b"

    model.insertRow(0, new QStandardItem("f"));
    EXPECT_EQ(view.RowCount(), 6);
    // The new row went in above the selected one, so "b" moved from 1 to 2 and the selection with
    // it.
    EXPECT_EQ(view.SelectedRow(), 2);
    model.sort(0); // a layout change: a b c d e f
    EXPECT_EQ(view.SelectedRow(), 1);
    EXPECT_EQ(model.index(view.SelectedRow(), 0).data().toString(), QString("b"));
    // One signal for the first selection, one for the insertion and one for the sort: a changed
    // row number is reported even though the same item stays selected.
    ASSERT_EQ(changed.count(), 3);
    EXPECT_EQ(changed.last().first().toInt(), 1);

    model.removeRow(1);
    // Removing the selected row clears the selection; it does not pass to a neighbour.
    EXPECT_EQ(view.SelectedRow(), -1);
    EXPECT_EQ(view.RowCount(), 5);

    for (int i = 0; i < 100; ++i)
        model.appendRow(new QStandardItem("x"));
    // Five rows were left and 100 are added, and the scroll range must grow with them.
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 105 - view.PageRows());
    view.SetSelectedRow(50);
    model.clear(); // a reset
    EXPECT_EQ(view.RowCount(), 0);
    EXPECT_EQ(view.SelectedRow(), -1);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
}

// The model dies before its view. The view must let go of its pointer and fall back to no rows and
// no selection; the grab at the end checks that it can still paint.
TEST(ReportViewModelTest, ADestroyedModelLeavesAnEmptyList) {
    auto model = std::make_unique<TCountingModel>(50);
    TReportView view;
    view.setModel(model.get());
    view.resize(300, 200);
    view.show();
    view.SetSelectedRow(4);
    model.reset();
    EXPECT_EQ(view.model(), nullptr);
    EXPECT_EQ(view.RowCount(), 0);
    EXPECT_EQ(view.SelectedRow(), -1);
    EXPECT_FALSE(view.viewport()->grab().isNull());
}

TEST(ReportViewModelTest, AReplacedModelIsNoLongerFollowed) {
    QStandardItemModel first(50, 2);
    TCountingModel second(3);
    TReportView view;
    view.setModel(&first);
    view.SetSelectedRow(4);
    // Replacing the model clears the selection, since row 4 of the old one means nothing in the
    // new one, and the header changes from 2 columns to 7.
    view.setModel(&second);
    EXPECT_EQ(view.RowCount(), 3);
    EXPECT_EQ(view.SelectedRow(), -1);
    EXPECT_EQ(view.header()->count(), 7);
    // Resets and fills the old model once it is no longer shown. A connection left in place would
    // change the row count from 3.
    first.clear();
    first.insertRows(0, 10);
    EXPECT_EQ(view.RowCount(), 3);
    EXPECT_EQ(view.model(), &second);
}

TEST_F(ReportViewTest, ColumnsScrollSidewaysInPixels) {
    Open(100);
    QHeaderView* header = View->header();
    ASSERT_EQ(header->count(), 7);
    EXPECT_EQ(header->model(), Model.get());
    EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Interactive);
    // Widens the columns to 700 pixels in all, more than the view, so that there is something to
    // scroll sideways.
    for (int c = 0; c < 7; ++c)
        header->resizeSection(c, 100);
    QScrollBar* bar = View->horizontalScrollBar();
    const int width = View->viewport()->width();
    // The range is the part that does not fit: a viewport 480 wide leaves 700 - 480 = 220 pixels.
    EXPECT_EQ(bar->maximum(), 700 - width);
    bar->setValue(bar->maximum());
    // The header and the rows must shift by the same amount, or the captions would no longer stand
    // over their columns.
    EXPECT_EQ(header->offset(), 700 - width);
    EXPECT_EQ(View->RowRect(0).left(), -(700 - width));
    EXPECT_EQ(View->verticalScrollBar()->value(), 0);

    header->resizeSection(6, 300); // as the user drags its edge
    // Six columns of 100 and one of 300 make 900; the range must follow a resized column at once,
    // without events being processed.
    EXPECT_EQ(bar->maximum(), 900 - width);
    // The header sits right above the rows.
    EXPECT_EQ(header->geometry().bottom() + 1, View->viewport()->geometry().top());
    EXPECT_EQ(header->width(), View->viewport()->width());
}

} // namespace
