/*
 * Shows catalog records in a table and returns the row the operator takes. SelectDataSet gives the
 * caller's records to TCatalogModel, picks the first row and runs the dialog modally; its result
 * is the selection as it stands when the dialog closes. That same selection enables or disables
 * actOk, through actOkUpdate. Keys, wheel and double clicks are caught by eventFilter, installed
 * on both the table and its viewport. MarkHeld stores its marks in the model by row position,
 * apart from the records, so they have to be in the order of the catalog shown.
 */
#include "dialogs/uCatalog.h"

#include "session/CatalogColumns.h"

#include "dialogs/Dialogs.h"
#include "dialogs/FormControls.h"
#include "recordings/WheelSelection.h"

#include <QAction>
#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// The dialog's widths of the shared columns; 0 leaves the view's default.
constexpr int ColumnWidths[CatalogColumnCount] = {40, 55, 200, 0, 75, 75, 0, 0, 0};

// Joins the shared caption and text function of column c with this dialog's own width, so another
// view can show the same columns at other widths.
TRecordColumn<TCatalogRecord> Column(int c) {
    return {CatalogColumns[c].Caption, ColumnWidths[c], CatalogColumns[c].Text};
}

// The shade of an entry the archive holds: light, so that the text reads as before.
const QColor HeldShade(0xD8, 0xF0, 0xD0);

} // namespace

// The marks are replaced as a whole. Only the shade and the tooltip depend on them, so dataChanged
// names just those roles and the selection survives; an empty list has no valid index to report.
void TCatalogModel::SetHeld(std::vector<bool> held) {
    HeldRows = std::move(held);
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1),
                         {Qt::BackgroundRole, Qt::ToolTipRole});
}

// The sign is tested before the cast, which would turn -1 into a huge index. A row past the end of
// the marks counts as not held: with 3 marks, row 3 gives false.
bool TCatalogModel::Held(int row) const {
    return row >= 0 && size_t(row) < HeldRows.size() && HeldRows[size_t(row)];
}

QVariant TCatalogModel::data(const QModelIndex& index, int role) const {
    if (index.isValid() && Held(index.row())) {
        if (role == Qt::BackgroundRole)
            return QBrush(HeldShade);
        if (role == Qt::ToolTipRole)
            return QString::fromUtf8("V archivu");
    }
    return TRecordTableModel::data(index, role);
}

// The indexes are written out by hand, so a change of CatalogColumnCount has to be followed here
// and in ColumnWidths, where a missing entry counts as 0.
const TRecordColumn<TCatalogRecord> TCatalogTable::Columns[ColumnCount] = {
    Column(0), Column(1), Column(2), Column(3), Column(4),
    Column(5), Column(6), Column(7), Column(8)};

TfCatalog::TfCatalog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Catalog"));
    setFont(FormFont());
    setFixedSize(649, 375);

    Model = new TCatalogModel(this);
    lView = new QTableView(this);
    lView->setGeometry(0, 0, 649, 329);
    lView->setModel(Model);
    lView->setSelectionBehavior(QAbstractItemView::SelectRows);
    lView->setSelectionMode(QAbstractItemView::SingleSelection);
    lView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lView->setShowGrid(true);
    lView->setWordWrap(false);
    lView->setCornerButtonEnabled(false);
    QHeaderView* rows = lView->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // The style's own minimum could otherwise keep the rows taller than the height set next: a
    // font 13 pixels high gives rows of 17.
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(lView->fontMetrics().height() + 4);
    rows->hide();
    QHeaderView* columns = lView->horizontalHeader();
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->setHighlightSections(false);
    columns->setStretchLastSection(false);
    for (int c = 0; c < TCatalogModel::ColumnCount; ++c)
        if (TCatalogModel::ColumnWidth(c) > 0)
            columns->resizeSection(c, TCatalogModel::ColumnWidth(c));
    // Mouse and wheel events arrive at the viewport, key presses at the view itself, hence the
    // filter on both.
    lView->viewport()->installEventFilter(this);
    // As in the list views of the operator's other programs, Tab leaves the list for the buttons
    // instead of moving from cell to cell; rows are chosen with the arrow keys.
    lView->setTabKeyNavigation(false);
    lView->installEventFilter(this);
    lView->setAccessibleName(windowTitle());

    actOk = new QAction(QStringLiteral("Ok"), this);
    actCancel = new QAction(QStringLiteral("Cancel"), this);
    actCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    actCancel->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(actCancel);
    connect(actOk, &QAction::triggered, this, &TfCatalog::actOkExecute);
    connect(actCancel, &QAction::triggered, this, &TfCatalog::actCancelExecute);

    bOk = new QPushButton(this);
    bOk->setGeometry(474, 342, 75, 25);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press one
    // of them; here Enter belongs to the list, through eventFilter.
    bOk->setAutoDefault(false);
    BindButton(bOk, actOk);
    bCancel = new QPushButton(this);
    bCancel->setGeometry(566, 342, 75, 25);
    bCancel->setAutoDefault(false);
    BindButton(bCancel, actCancel);

    lHeld = new QLabel(this);
    lHeld->setObjectName(QStringLiteral("lHeld"));
    lHeld->setGeometry(8, 342, 458, 25);
    lHeld->setTextFormat(Qt::PlainText);
    lHeld->hide();

    // The selection model exists only since setModel above, and another setModel would replace it
    // and lose this connection.
    connect(lView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfCatalog::actOkUpdate);
    // A reset clears the selection without emitting selectionChanged, so it needs a connection of
    // its own.
    connect(Model, &QAbstractItemModel::modelReset, this, &TfCatalog::actOkUpdate);
    actOkUpdate();
    lView->setFocus();
}

int TfCatalog::SelectDataSet(const std::vector<TCatalogRecord>* catalog) {
    Model->SetCatalog(catalog);
    SelectRow(*lView, catalog && !catalog->empty() ? 0 : -1);
    actOkUpdate();
    lView->setFocus();
    if (exec() != QDialog::Accepted)
        return -1;
    return SelectedRow(*lView);
}

void TfCatalog::MarkHeld(std::vector<bool> held, const QString& note) {
    // Counted before the move below, after which the vector's content is no longer specified.
    // Marks of true, false, true give 2.
    int count = 0;
    for (bool h : held)
        count += h ? 1 : 0;
    Model->SetHeld(std::move(held));
    QString text = note;
    if (text.isEmpty())
        text = count ? QString::fromUtf8("Zeleně: v archivu (%1)").arg(count)
                     : QString::fromUtf8("Archiv nemá žádný z těchto záznamů");
    lHeld->setText(text);
    // The label has a fixed width, so a long note may be cut off; the tooltip holds it whole.
    lHeld->setToolTip(text);
    lHeld->show();
}

void TfCatalog::actOkExecute() {
    accept();
}

void TfCatalog::actOkUpdate() {
    actOk->setEnabled(SelectedRow(*lView) >= 0);
}

void TfCatalog::actCancelExecute() {
    reject();
}

void TfCatalog::FormMouseWheel(int wheelDelta) {
    WheelSelect(*lView, wheelDelta);
}

bool TfCatalog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lView && event->type() == QEvent::KeyPress) {
        // Enter takes the row chosen, as "Ok" does.
        const auto* pressed = static_cast<QKeyEvent*>(event);
        // Enter on the keypad carries KeypadModifier, so that one is let through; with Ctrl, Shift
        // or Alt the key is left to the view.
        if ((pressed->key() == Qt::Key_Return || pressed->key() == Qt::Key_Enter) &&
            !(pressed->modifiers() & ~Qt::KeypadModifier)) {
            if (actOk->isEnabled())
                actOk->trigger();
            // Swallowed even while actOk is disabled, so Enter without a selection does nothing.
            return true;
        }
        // The view would take Ctrl+Tab as a move with Ctrl held, which toggles the current row
        // off and disables "Ok". It moves the focus on, as Tab does, and keeps the selection.
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            (key->modifiers() & Qt::ControlModifier)) {
            const bool back =
                key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            focusNextPrevChild(!back);
            return true;
        }
    }
    if (watched == lView->viewport()) {
        if (event->type() == QEvent::Wheel) {
            // A purely horizontal turn has a vertical delta of 0 and moves no selection. The event
            // is not swallowed here but runs on to the base class.
            const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
            if (delta != 0)
                FormMouseWheel(delta);
        } else if (event->type() == QEvent::MouseButtonDblClick &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // Closes with OK even over the empty area; with nothing selected that chooses
            // nothing.
            actOkExecute();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
