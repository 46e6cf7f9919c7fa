/*
 * Shows catalog entries in a table and returns the row the operator picks. SelectDataSet hands the
 * caller's vector to the model, selects the first row if there is one and runs the dialog modally,
 * while the model formats cells from that vector whenever the view asks for them. Selection
 * changes and model resets both lead to actOkUpdate, which enables or disables actOk, and the OK
 * button follows its action. The button and a double click both end in actOkExecute, after which
 * the selected row is the result.
 */
#include "dialogs/uCatalog.h"

#include "dialogs/Dialogs.h"
#include "platform/Conversions.h"
#include "protocol/varnik.h"
#include "recordings/WheelSelection.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QWheelEvent>

#include <algorithm>
#include <climits>

namespace {

struct TColumnInfo {
    const char* Caption;
    int Width; // 0: the view's default
};

// Entries stand in the order of the cases in CellText: entry 2, "Trigger", heads the text that
// case 2 returns. Change both together.
constexpr TColumnInfo Columns[TCatalogModel::ColumnCount] = {
    {"Index", 40},       {"Records", 55}, {"Trigger", 200}, {"Timer", 0},   {"Ext Rising", 75},
    {"Ext Falling", 75}, {"Alarm L", 0},  {"Alarm H", 0},   {"Alarm T", 0},
};

// Keeps bits 0 to 7 of a wider catalog field, so 0x0102 becomes 0x02.
uint8_t LowByte(uint32_t value) {
    return static_cast<uint8_t>(value & 0xFF);
}

// A push button that shows and runs an action, as the form's buttons do.
void BindButton(QPushButton* button, QAction* action) {
    button->setText(action->text());
    // Copied once by hand, because changed() reports only what happens to the action from now on.
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button,
                     [button, action] { button->setEnabled(action->isEnabled()); });
}

} // namespace

TCatalogModel::TCatalogModel(QObject* parent) : QAbstractTableModel(parent) {}

void TCatalogModel::SetCatalog(const std::vector<TCatalogRecord>* catalog) {
    // The pointer changes between the two reset calls, so the view drops its old rows and asks for
    // the new count before it reads any cell.
    beginResetModel();
    Catalog = catalog;
    endResetModel();
}

std::string TCatalogModel::CellText(const TCatalogRecord& record, int row, int column) {
    switch (column) {
    case 0:
        return std::to_string(row);
    case 1:
        return std::to_string(record.RecordCount);
    case 2:
        return TriggerSourceToStr(LowByte(record.TriggerSource));
    case 3:
        return FormatFloat("0.00", record.Timer);
    case 4:
        return DigitalMaskToStr(LowByte(record.ExtRising));
    case 5:
        return DigitalMaskToStr(LowByte(record.ExtFalling));
    case 6:
        return FormatFloat("0.000", record.AlarmLow);
    case 7:
        return FormatFloat("0.000", record.AlarmHigh);
    case 8:
        return FormatFloat("0.00", record.AlarmTInt);
    default:
        return {};
    }
}

const char* TCatalogModel::ColumnCaption(int column) {
    return column >= 0 && column < ColumnCount ? Columns[column].Caption : "";
}

int TCatalogModel::ColumnWidth(int column) {
    return column >= 0 && column < ColumnCount ? Columns[column].Width : 0;
}

int TCatalogModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !Catalog)
        return 0;
    // Qt counts rows in int, so a longer vector is cut at INT_MAX instead of wrapping to a
    // negative count.
    return static_cast<int>(std::min(Catalog->size(), static_cast<size_t>(INT_MAX)));
}

int TCatalogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TCatalogModel::data(const QModelIndex& index, int role) const {
    // With no catalog rowCount() is 0, so this check also keeps the null pointer from being
    // dereferenced below.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    const std::string text =
        CellText((*Catalog)[static_cast<size_t>(index.row())], index.row(), index.column());
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QVariant TCatalogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= ColumnCount)
        return {};
    return QString::fromLatin1(Columns[section].Caption);
}

Qt::ItemFlags TCatalogModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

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
    // The header raises a default section size that is below its minimum, so the minimum goes down
    // first and the row height follows the font alone.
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
    // Mouse and wheel events of an item view arrive at its viewport, not at the view itself.
    lView->viewport()->installEventFilter(this);

    actOk = new QAction(QStringLiteral("Ok"), this);
    actCancel = new QAction(QStringLiteral("Cancel"), this);
    actCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    actCancel->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A shortcut limited to a widget and its children works only once the action has been added to
    // that widget.
    addAction(actCancel);
    connect(actOk, &QAction::triggered, this, &TfCatalog::actOkExecute);
    connect(actCancel, &QAction::triggered, this, &TfCatalog::actCancelExecute);

    bOk = new QPushButton(this);
    bOk->setGeometry(474, 342, 75, 25);
    // In a dialog, push buttons are auto-default unless told otherwise, and Enter would press one.
    bOk->setAutoDefault(false);
    BindButton(bOk, actOk);
    bCancel = new QPushButton(this);
    bCancel->setGeometry(566, 342, 75, 25);
    bCancel->setAutoDefault(false);
    BindButton(bCancel, actCancel);

    connect(lView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfCatalog::actOkUpdate);
    // A reset clears the selection without emitting selectionChanged, so it needs a connection of
    // its own.
    connect(Model, &QAbstractItemModel::modelReset, this, &TfCatalog::actOkUpdate);
    // No row is selected yet, so OK starts disabled; BindButton has already run and passes this on
    // to bOk.
    actOkUpdate();
    lView->setFocus();
}

int TfCatalog::SelectDataSet(const std::vector<TCatalogRecord>* catalog) {
    Model->SetCatalog(catalog);
    // Selecting row 0 lets the operator confirm at once; an empty or null catalog gets -1, no row.
    SelectRow(*lView, catalog && !catalog->empty() ? 0 : -1);
    actOkUpdate();
    lView->setFocus();
    if (exec() != QDialog::Accepted)
        return -1;
    // Rows are shown in vector order, so the row number is also the index into the caller's
    // catalog.
    return SelectedRow(*lView);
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
    if (watched == lView->viewport()) {
        if (event->type() == QEvent::Wheel) {
            const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
            // A purely sideways wheel movement has a y of 0 and leaves the selection alone.
            if (delta != 0)
                FormMouseWheel(delta);
        } else if (event->type() == QEvent::MouseButtonDblClick &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // Closes with OK even over the empty area; with nothing selected that chooses
            // nothing.
            actOkExecute();
            // Handled here, so the view does not process a double click on a dialog that is
            // already closing.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
