// The catalog dialog TfCatalog on its own: its form, the nine columns and their texts, the first
// row selected on opening, "Ok" only with a selection, Esc and "Cancel", the double click (also
// over the empty area), the wheel rule, a list over no catalog at all, and the model contract.

#include "session/CatalogColumns.h"
#include "support/GuiSim.h"

#include "dialogs/uCatalog.h"
#include "recordings/WheelSelection.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <vector>

namespace {

// Opens the catalog dialog on record lists built here and checks what the operator sees and what
// SelectDataSet returns: the chosen row, or -1. That call runs the dialog until it closes, so a
// test first registers a WhenModal step, which receives the open form, acts on it and has to end
// it. Values read in a step are mostly kept in locals and compared once the call has returned. Two
// tests work on TCatalogModel directly, with no window.
TCatalogRecord Entry(uint32_t count, uint32_t source, uint32_t rising, uint32_t falling,
                     float timer, float low, float high, float interval) {
    return {count, source, rising, falling, timer, low, high, interval};
}

// The records carry edge values: source 0x103 and falling mask 0x1FF have a bit above those
// displayed, 4000000000 does not fit a signed 32-bit integer, and 0.126, 0.0005 and 9.9995 have to
// be rounded. A change here needs the same change in CellTexts().
std::vector<TCatalogRecord> ThreeEntries() {
    return {Entry(120, 0x103, 0x81, 0x00, 1.5f, 2.0f, 7.5f, 0.1f),
            Entry(0, 0x02, 0x01, 0x80, 0.25f, -1.0f, 10.0f, 0.126f),
            Entry(4000000000u, 0x7F, 0xFF, 0x1FF, 3600.0f, 0.0005f, 9.9995f, 0.0f)};
}

// The cells of ThreeEntries() as the operator reads them, written out.
QStringList CellTexts(int row) {
    // The texts stand in column order, which is not the argument order of Entry(): the timer comes
    // before the two edge masks here and after them there. Source 0x103 reads "IMM,TIM", so its
    // bit 0x100 adds nothing. The row must be 0 to 2, as the array is not range checked.
    const QStringList rows[] = {
        {"0", "120", "IMM,TIM", "1.50", "#B10000001", "#B00000000", "2.000", "7.500", "0.10"},
        {"1", "0", "TIM", "0.25", "#B00000001", "#B10000000", "-1.000", "10.000", "0.13"},
        {"2", "4000000000", "IMM,TIM,EXT,ALRL,ALRH,BUS,USR", "3600.00", "#B11111111", "#B11111111",
         "0.001", "10.000", "0.00"}};
    return rows[row];
}

QString Cell(TfCatalog* form, int row, int column) {
    // Reads through the model that the view really uses, with the default display role. An index
    // outside the model gives an invalid QVariant and so an empty string.
    return form->lView->model()->index(row, column).data().toString();
}

} // namespace

// Qt Test runs all slots on one object, so Catalog keeps its contents from one test to the next. A
// test that uses it therefore fills or clears it before opening the dialog.
class TestCatalog : public QObject {
    Q_OBJECT

    std::vector<TCatalogRecord> Catalog;

private slots:
    // Qt Test calls this after each test function and each data row, failed ones included, so a
    // step whose dialog never came up does not wait on into the next test.
    void cleanup() { CancelModalSteps(); }

    // The model contract, through a catalog shown, replaced and taken away.
    void modelContract() {
        TCatalogModel model;
        // The tester is attached before the first SetCatalog() so that it follows each change of
        // catalog. In Fatal mode a broken model rule ends the whole program instead of failing one
        // comparison.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        QCOMPARE(model.rowCount(), 0);
        Catalog = ThreeEntries();
        model.SetCatalog(&Catalog);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), 9);
        // Column 1 is the record count. Handled as a signed 32-bit number it would read
        // -294967296.
        QCOMPARE(model.index(2, 1).data().toString(), QString("4000000000"));
        // Valid columns are 0 to 8, so 9 is the first one past the end.
        QVERIFY(!model.index(0, 9).isValid());
        // Declared after the model, this vector is destroyed before it. The later
        // SetCatalog(nullptr) takes it away from the model while it still exists.
        const std::vector<TCatalogRecord> one = {ThreeEntries()[1]};
        model.SetCatalog(&one);
        QCOMPARE(model.rowCount(), 1);
        // Row 0 now shows what was row 1 of the three entries, whose rising mask 0x01 gives a
        // single set digit at the right end.
        QCOMPARE(model.index(0, 4).data().toString(), QString("#B00000001"));
        model.SetCatalog(nullptr);
        QCOMPARE(model.rowCount(), 0);
    }

    void formAndColumns() {
        Catalog = ThreeEntries();
        WhenModal<TfCatalog>([](TfCatalog* form) {
            QCOMPARE(form->windowTitle(), QString("Catalog"));
            QCOMPARE(form->size(), QSize(649, 375));
            QCOMPARE(form->lView->geometry(), QRect(0, 0, 649, 329));
            QCOMPARE(form->bOk->geometry(), QRect(474, 342, 75, 25));
            QCOMPARE(form->bCancel->geometry(), QRect(566, 342, 75, 25));
            QCOMPARE(form->bOk->text(), QString("Ok"));
            QCOMPARE(form->bCancel->text(), QString("Cancel"));
            const QStringList captions = {"Index",   "Records",    "Trigger",
                                          "Timer",   "Ext Rising", "Ext Falling",
                                          "Alarm L", "Alarm H",    "Alarm T"};
            const QAbstractItemModel* model = form->lView->model();
            QCOMPARE(model->columnCount(), 9);
            for (int c = 0; c < 9; ++c)
                QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), captions[c]);
            const QHeaderView* header = form->lView->horizontalHeader();
            QCOMPARE(header->sectionSize(0), 40);
            QCOMPARE(header->sectionSize(1), 55);
            QCOMPARE(header->sectionSize(2), 200);
            QCOMPARE(header->sectionSize(4), 75);
            QCOMPARE(header->sectionSize(5), 75);
            // Columns without a width of their own follow the header's default, which depends on
            // the style, so they are compared with that default and not with a number.
            QCOMPARE(header->sectionSize(3), header->defaultSectionSize());
            QCOMPARE(header->sectionSize(8), header->defaultSectionSize());
            QCOMPARE(form->lView->selectionBehavior(), QAbstractItemView::SelectRows);
            QCOMPARE(form->lView->editTriggers(), QAbstractItemView::NoEditTriggers);
            QVERIFY(form->lView->showGrid());
            PressThroughWindow(form->bCancel);
        });
        TfCatalog form;
        // Leaving by "Cancel" gives -1 although the first row was selected on opening.
        QCOMPARE(form.SelectDataSet(&Catalog), -1);
    }

    void cellTexts_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("texts");
        for (int row = 0; row < 3; ++row)
            QTest::newRow(QByteArray::number(row).constData()) << row << CellTexts(row);
    }

    void cellTexts() {
        QFETCH(int, row);
        QFETCH(QStringList, texts);
        Catalog = ThreeEntries();
        // Filled in the step and compared after the dialog has closed. A QCOMPARE that fails
        // inside the lambda returns from the lambda, which would skip the dismissal below it.
        QStringList seen;
        WhenModal<TfCatalog>([&](TfCatalog* form) {
            for (int c = 0; c < 9; ++c)
                seen << Cell(form, row, c);
            DismissThroughWindow(form);
        });
        TfCatalog form;
        form.SelectDataSet(&Catalog);
        QCOMPARE(seen, texts);
    }

    // varnik-cli prints the catalog from the same columns.
    void columnsAreTheSharedOnes() {
        Catalog = ThreeEntries();
        TCatalogModel model;
        model.SetCatalog(&Catalog);
        // The loop below also indexes the written-out captions with this count, so a new column
        // needs a caption there and a text in each row of CellTexts().
        QCOMPARE(model.columnCount(), CatalogColumnCount);
        const QStringList captions = {"Index",       "Records", "Trigger", "Timer",  "Ext Rising",
                                      "Ext Falling", "Alarm L", "Alarm H", "Alarm T"};
        for (int c = 0; c < CatalogColumnCount; ++c) {
            QCOMPARE(model.headerData(c, Qt::Horizontal).toString(),
                     QString::fromLatin1(CatalogColumns[c].Caption));
            QCOMPARE(QString::fromLatin1(CatalogColumns[c].Caption), captions[c]);
            for (int row = 0; row < 3; ++row) {
                // The row number is passed beside the record because the "Index" column shows the
                // position in the list, which the record does not hold.
                QCOMPARE(model.index(row, c).data().toString(),
                         QString::fromStdString(CatalogColumns[c].Text(Catalog[row], row)));
                // Written out too: the shared table itself could be wrong.
                QCOMPARE(QString::fromStdString(CatalogColumns[c].Text(Catalog[row], row)),
                         CellTexts(row)[c]);
            }
        }
    }

    void firstRowSelectedAndOkReturnsIt() {
        Catalog = ThreeEntries();
        bool okEnabled = false;
        // Starts at -2, which is neither a row nor the -1 for no selection, so a step that never
        // ran cannot pass for a result.
        int selected = -2;
        WhenModal<TfCatalog>([&](TfCatalog* form) {
            selected = SelectedRow(*form->lView);
            okEnabled = form->bOk->isEnabled() && form->actOk->isEnabled();
            // Moves away from the row selected on opening, so the returned 2 proves that the
            // current selection counts and not the initial one.
            SelectRow(*form->lView, 2);
            form->bOk->click();
        });
        TfCatalog form;
        QCOMPARE(form.SelectDataSet(&Catalog), 2);
        QCOMPARE(selected, 0);
        QVERIFY(okEnabled);
    }

    // Enter in the list takes the row chosen with the arrow keys, as "Ok" does; with no row
    // chosen it does nothing, and the window stays for Esc.
    void enterInTheListAcceptsTheSelection() {
        Catalog = ThreeEntries();
        WhenModal<TfCatalog>([](TfCatalog* form) {
            // The keys go to the window, not to a widget, so they reach whatever has the focus.
            // Down moves from row 0 to row 1, which only works if the list has the focus on
            // opening.
            QTest::keyClick(form->windowHandle(), Qt::Key_Down);
            QTest::keyClick(form->windowHandle(), Qt::Key_Return);
        });
        TfCatalog form;
        QCOMPARE(form.SelectDataSet(&Catalog), 1);

        bool stayed = false;
        WhenModal<TfCatalog>([&](TfCatalog* f) {
            SelectRow(*f->lView, -1);
            // Key_Enter with the keypad modifier is the key of the numeric block, a different code
            // from the Key_Return used above, so both keys are covered.
            QTest::keyClick(f->windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
            stayed = f->isVisible();
            DismissThroughWindow(f);
        });
        // The same form is opened a second time. The -1 also shows that the row 1 accepted before
        // is not carried over.
        QCOMPARE(form.SelectDataSet(&Catalog), -1);
        QVERIFY(stayed);
    }

    void okFollowsTheSelection() {
        Catalog = ThreeEntries();
        // Both flags start at the opposite of what is expected, so the test fails if the step does
        // not run.
        bool afterClear = true, afterSelect = false;
        WhenModal<TfCatalog>([&](TfCatalog* form) {
            SelectRow(*form->lView, -1);
            afterClear = form->bOk->isEnabled();
            SelectRow(*form->lView, 1);
            afterSelect = form->bOk->isEnabled();
            DismissThroughWindow(form);
        });
        TfCatalog form;
        QCOMPARE(form.SelectDataSet(&Catalog), -1);
        QVERIFY(!afterClear);
        QVERIFY(afterSelect);
    }

    void escapeCancels() {
        Catalog = ThreeEntries();
        WhenModal<TfCatalog>([](TfCatalog* form) { QTest::keyClick(form->lView, Qt::Key_Escape); });
        TfCatalog form;
        QCOMPARE(form.SelectDataSet(&Catalog), -1);
    }

    void emptyCatalog() {
        Catalog.clear();
        int rows = -1;
        bool okEnabled = true;
        WhenModal<TfCatalog>([&](TfCatalog* form) {
            rows = form->lView->model()->rowCount();
            okEnabled = form->bOk->isEnabled();
            // With no rows the wheel must leave the selection at -1 and not step to a row that
            // does not exist.
            form->FormMouseWheel(-120); // nothing to select
            QCOMPARE(SelectedRow(*form->lView), -1);
            QTest::keyClick(form, Qt::Key_Escape);
        });
        TfCatalog form;
        QCOMPARE(form.SelectDataSet(&Catalog), -1);
        QCOMPARE(rows, 0);
        QVERIFY(!okEnabled);
    }

    void nullCatalogShowsAnEmptyList() {
        // Starts at -1 so that the 0 expected at the end has to come from the open dialog.
        int rows = -1;
        WhenModal<TfCatalog>([&](TfCatalog* form) {
            rows = form->lView->model()->rowCount();
            PressThroughWindow(form->bCancel);
        });
        TfCatalog form;
        QCOMPARE(form.SelectDataSet(nullptr), -1);
        QCOMPARE(rows, 0);
    }

    void doubleClickClosesWithOk() {
        Catalog = ThreeEntries();
        WhenModal<TfCatalog>([](TfCatalog* form) {
            QWidget* viewport = form->lView->viewport();
            // visualRect() is in viewport coordinates, so the mouse events go to the viewport and
            // not to the table view, whose origin differs by the header.
            const QRect row1 = form->lView->visualRect(form->lView->model()->index(1, 0));
            QTest::mouseClick(viewport, Qt::LeftButton, {}, row1.center());
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, row1.center());
        });
        TfCatalog form;
        QCOMPARE(form.SelectDataSet(&Catalog), 1);
    }

    void doubleClickOnTheEmptyAreaWithNothingSelectedReturnsMinusOne() {
        Catalog.clear();
        bool closedByOk = false;
        WhenModal<TfCatalog>([&](TfCatalog* form) {
            // An empty catalog returns -1 after "Ok" as well as after "Cancel", so the accepted
            // signal is needed to tell how the dialog closed.
            QObject::connect(form, &QDialog::accepted, [&] { closedByOk = true; });
            QTest::mouseDClick(form->lView->viewport(), Qt::LeftButton, {}, QPoint(300, 200));
        });
        TfCatalog form;
        QCOMPARE(form.SelectDataSet(&Catalog), -1);
        QVERIFY(closedByOk);
    }

    void wheelMovesTheSelectionWithoutScrolling() {
        // A hundred rows are far more than a list 329 pixels high can show, so the scroll bar has
        // a range to move in.
        Catalog.assign(100, Entry(1, 1, 0, 0, 1, 0, 10, 0));
        QList<int> rows;
        int scrolled = -1;
        WhenModal<TfCatalog>([&](TfCatalog* form) {
            rows << SelectedRow(*form->lView);
            form->FormMouseWheel(120); // at row 0: stays
            rows << SelectedRow(*form->lView);
            // Two steps towards the user, -120 and then 0, lead from row 0 to row 2, and the
            // following 120 goes back to row 1.
            form->FormMouseWheel(-120);
            form->FormMouseWheel(0); // zero counts as towards the user
            rows << SelectedRow(*form->lView);
            form->FormMouseWheel(120);
            rows << SelectedRow(*form->lView);
            SelectRow(*form->lView, 99);
            // Selecting row 99 may itself scroll the list. Going back to the top first means that
            // an offset other than 0 at the end can only come from the wheel steps.
            form->lView->scrollToTop();
            form->FormMouseWheel(-120); // at the last row: stays
            rows << SelectedRow(*form->lView);
            form->FormMouseWheel(120);
            rows << SelectedRow(*form->lView);
            scrolled = form->lView->verticalScrollBar()->value();
            DismissThroughWindow(form);
        });
        TfCatalog form;
        form.SelectDataSet(&Catalog);
        QCOMPARE(rows, (QList<int>{0, 0, 2, 1, 99, 98}));
        QCOMPARE(scrolled, 0);
    }
};

// The class has Q_OBJECT and is defined in a .cpp, so its moc output has to be included after it.
VARNIK_GUI_TEST_MAIN(TestCatalog)
#include "catalog_test.moc"
