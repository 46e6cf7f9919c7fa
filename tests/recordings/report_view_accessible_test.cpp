// What a screen reader reads of the dataset table through Qt's accessibility interfaces: a table
// with its column captions, the cell texts of any row (also far down a long recording, asking the
// model for that row alone), the selected row both ways, and the cells following the model.

#include "Samples.h"

#include "recordings/ReportView.h"
#include "recordings/uDataSet.h"

#include <QAbstractTableModel>
#include <QAccessible>
#include <QHeaderView>

#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

// A model whose texts are made from row and column when asked, so ten million rows take no memory.
// AskedRows notes the rows whose display text was requested, which lets a test prove that reading
// one cell does not walk the table.
class TLongModel : public QAbstractTableModel {
public:
    explicit TLongModel(int rows) : Rows(rows) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        // A valid parent is a cell, and cells of a flat table have no children.
        return parent.isValid() ? 0 : Rows;
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : 3;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        // Noted after the role check, so questions about fonts, colours or alignment do not count.
        AskedRows.insert(index.row());
        return QStringLiteral("r%1c%2").arg(index.row()).arg(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
            return {};
        return QStringLiteral("Col %1").arg(section);
    }
    // Changes the length as a full reset. The new count is set between the begin and end calls, so
    // views hear of it only when the model is consistent again.
    void Resize(int rows) {
        beginResetModel();
        Rows = rows;
        endResetModel();
    }
    // Mutable because data() is const and still has to record the row.
    mutable std::set<int> AskedRows;

private:
    int Rows;
};

// Gives a placeholder text for a null interface, so a missing cell shows up as a failed comparison
// and not as a crash.
QString Name(QAccessibleInterface* cell) {
    return cell ? cell->text(QAccessible::Name) : QStringLiteral("<none>");
}

// Opens a shown view on ten million rows and fetches its accessibility interfaces. View is
// declared after Model and is therefore destroyed first, while its model still exists. Table and
// Cells are plain pointers because Qt's accessibility cache owns the interfaces.
class ReportViewAccessibleTest : public testing::Test {
protected:
    void SetUp() override {
        Model = std::make_unique<TLongModel>(10'000'000);
        View = std::make_unique<TReportView>();
        View->setModel(Model.get());
        View->resize(400, 300);
        View->show();
        Table = QAccessible::queryAccessibleInterface(View.get());
        // A fatal failure in SetUp keeps the test body from running, so the tests can use both
        // pointers unchecked.
        ASSERT_NE(Table, nullptr);
        Cells = Table->tableInterface();
        ASSERT_NE(Cells, nullptr);
    }
    std::unique_ptr<TLongModel> Model;
    std::unique_ptr<TReportView> View;
    QAccessibleInterface* Table = nullptr;
    QAccessibleTableInterface* Cells = nullptr;
};

TEST_F(ReportViewAccessibleTest, ReadsAsATableWithCaptionsAndCells) {
    EXPECT_EQ(Table->role(), QAccessible::Table);
    EXPECT_EQ(Cells->rowCount(), 10'000'000);
    EXPECT_EQ(Cells->columnCount(), 3);
    EXPECT_EQ(Cells->columnDescription(2), QStringLiteral("Col 2"));

    // The captions come first among the children, then the cells row by row.
    EXPECT_EQ(Table->childCount(), (10'000'000 + 1) * 3);
    QAccessibleInterface* caption = Table->child(1);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(Name(caption), QStringLiteral("Col 1"));
    // The three captions are children 0 to 2, so child 5 is column 2 of row 0. In general a cell
    // is child (row + 1) * 3 + column.
    EXPECT_EQ(Name(Table->child(3 + 2)), QStringLiteral("r0c2"));
    // Child 124 is row 40, column 1; going from number to child and back must give the same
    // number.
    EXPECT_EQ(Table->indexOfChild(Table->child(3 * 41 + 1)), 3 * 41 + 1);

    // Forgets the rows asked for while showing the view and reading the first cells, so the set
    // below holds the far cell's row alone.
    Model->AskedRows.clear();
    QAccessibleInterface* last = Cells->cellAt(9'999'999, 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->role(), QAccessible::Cell);
    EXPECT_EQ(Name(last), QStringLiteral("r9999999c1"));
    EXPECT_EQ(Model->AskedRows, std::set<int>{9'999'999});
    EXPECT_TRUE(last->state().offscreen);
    EXPECT_FALSE(Cells->cellAt(0, 0)->state().offscreen);
    EXPECT_EQ(Cells->cellAt(3, 0), Cells->cellAt(3, 0)); // one interface per cell
    // Rows and columns count from 0, so 10,000,000 and 3 are the first ones past the end and must
    // give null.
    EXPECT_EQ(Cells->cellAt(10'000'000, 0), nullptr);
    EXPECT_EQ(Cells->cellAt(0, 3), nullptr);

    QAccessibleTableCellInterface* cell = last->tableCellInterface();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->rowIndex(), 9'999'999);
    EXPECT_EQ(cell->columnIndex(), 1);
    EXPECT_EQ(cell->table(), Table);
    ASSERT_EQ(cell->columnHeaderCells().size(), 1);
    EXPECT_EQ(Name(cell->columnHeaderCells().first()), QStringLiteral("Col 1"));
    EXPECT_EQ(last->parent(), Table);

    // A point on the screen finds its cell.
    const QRect first = Cells->cellAt(2, 1)->rect();
    // Both rect() and childAt() use screen coordinates, so the centre can be passed on without
    // conversion.
    EXPECT_EQ(Name(Table->childAt(first.center().x(), first.center().y())), QStringLiteral("r2c1"));
}

TEST_F(ReportViewAccessibleTest, TheSelectedRowBothWays) {
    EXPECT_EQ(Cells->selectedRowCount(), 0);
    View->SetSelectedRow(5);
    EXPECT_EQ(Cells->selectedRows(), QList<int>{5});
    EXPECT_TRUE(Cells->isRowSelected(5));
    // One selected row counts as one cell per column, hence 3.
    EXPECT_EQ(Cells->selectedCellCount(), 3);
    ASSERT_EQ(Cells->selectedCells().size(), 3);
    EXPECT_EQ(Name(Cells->selectedCells().at(2)), QStringLiteral("r5c2"));
    EXPECT_TRUE(Cells->cellAt(5, 1)->state().selected);
    EXPECT_FALSE(Cells->cellAt(6, 1)->state().selected);

    // A reader selects a row far down: the view selects it and shows it.
    EXPECT_TRUE(Cells->selectRow(700'000));
    EXPECT_EQ(View->SelectedRow(), 700'000);
    // Together with the next line: the row lies among the whole rows of the page, from TopRow up
    // to but not including TopRow + PageRows.
    EXPECT_LE(View->TopRow(), 700'000);
    EXPECT_LT(700'000, View->TopRow() + View->PageRows());
    EXPECT_FALSE(Cells->cellAt(700'000, 0)->state().offscreen);
    // Selection goes by whole rows, so a request for a column is refused, as is one for a row past
    // the end.
    EXPECT_FALSE(Cells->selectColumn(0));
    EXPECT_FALSE(Cells->selectRow(10'000'000));
    // Taking back the one selected row leaves the view with no selection at all.
    EXPECT_TRUE(Cells->unselectRow(700'000));
    EXPECT_EQ(View->SelectedRow(), -1);
    EXPECT_EQ(Cells->selectedRowCount(), 0);
}

TEST_F(ReportViewAccessibleTest, CellsFollowTheModel) {
    // Fetched so that an interface already exists for a row that is about to vanish. After the
    // reset cellAt must return null for it and not the earlier interface.
    QAccessibleInterface* held = Cells->cellAt(50, 0);
    ASSERT_TRUE(held->isValid());
    Model->Resize(10);
    EXPECT_EQ(Cells->rowCount(), 10);
    // One line of captions and ten rows, three columns each: 33 children.
    EXPECT_EQ(Table->childCount(), 11 * 3);
    EXPECT_EQ(Cells->cellAt(50, 0), nullptr);
    EXPECT_EQ(Name(Cells->cellAt(9, 2)), QStringLiteral("r9c2"));
}

// The dataset window's own table, as Orca would read it.
TEST(DataSetAccessibleTest, CaptionsAndTextsOfTheSamples) {
    TfDataSet window;
    window.resize(800, 400);
    window.show();
    // The first sample sets its bytes to tell the columns apart: 0x02 reads as TIM, 0x81 as
    // #B10000001 and 0x05 as #B00000101. The second leaves them to the defaults of Sample and
    // checks a negative value, shown with three decimals.
    window.SetRecords({Sample(Stamp(2008, 12, 31, 23, 59, 58, 7), 1.234f, 0x02, 0x81, 0x00, 0x05),
                       Sample(Stamp(2009, 1, 1, 0, 0, 0, 0), -0.5f)});
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(window.lView);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->role(), QAccessible::Table);
    QAccessibleTableInterface* cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->rowCount(), 2);
    const QStringList captions = {"Index",       "Time", "Trigger", "Ext Rising",
                                  "Ext Falling", "DIN",  "AIN"};
    ASSERT_EQ(cells->columnCount(), captions.size());
    for (int c = 0; c < captions.size(); ++c) {
        EXPECT_EQ(cells->columnDescription(c), captions[c]);
        // The captions are the first children, so child c is the caption of column c.
        EXPECT_EQ(Name(table->child(c)), captions[c]);
    }
    const QStringList first = {
        "0", "2008.12.31 23:59:58.07", "TIM", "#B10000001", "#B00000000", "#B00000101", "1.234"};
    for (int c = 0; c < captions.size(); ++c)
        EXPECT_EQ(Name(cells->cellAt(0, c)), first[c]) << c;
    EXPECT_EQ(Name(cells->cellAt(1, 0)), QStringLiteral("1"));
    EXPECT_EQ(Name(cells->cellAt(1, 1)), QStringLiteral("2009.01.01 00:00:00.00"));
    EXPECT_EQ(Name(cells->cellAt(1, 6)), QStringLiteral("-0.500"));
}

} // namespace
