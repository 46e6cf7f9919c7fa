/*
 * Presents a report view to Qt's accessibility layer as a table whose children are the column
 * captions followed by the cells. The factory wraps the view in a table interface, which creates a
 * cell object when one is asked for and remembers its id under its child index. Cells store just a
 * position and a guarded reference to the view, and fetch text, geometry and state through
 * IReportTable at the time of the query. When the view reports a model change, the table deletes
 * the cells it has handed out, so their positions are never carried over to other data.
 */
#include "recordings/ReportViewAccessible.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QPointer>

namespace {

class TReportViewAccessible;

// The view as the interfaces see it: the widget, and the table it shows.
struct TViewRef {
    // Guards Table as well, since both point at the same object: Table is a plain pointer and must
    // not be followed once Widget is null. operator-> does not check this, so callers test the
    // reference first where the view may be gone.
    QPointer<QWidget> Widget;
    IReportTable* Table = nullptr;
    explicit operator bool() const { return !Widget.isNull(); }
    IReportTable* operator->() const { return Table; }
};

// A cell of the table, or with row -1 the caption of a column.
class TReportCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    TReportCellAccessible(TViewRef view, int row, int column)
        : View(view), Row(row), Column(column) {}

    bool isValid() const override {
        // Checked against the live view at each query, so a cell that outlasts its row or its view
        // turns invalid instead of reading past the end.
        return View && View->model() && Column >= 0 && Column < View->model()->columnCount() &&
               Row >= -1 && Row < View->RowCount();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return View ? View.Widget->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        // Returns the interface QAccessible already keeps for the widget, which lets indexOfChild
        // compare parents by pointer.
        return QAccessible::queryAccessibleInterface(View.Widget.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value))
            return QString();
        // A caption has a name but no value, while a cell gives its display text for both.
        if (t == QAccessible::Value && Row < 0)
            return QString();
        QAbstractItemModel* model = View->model();
        const QVariant value = Row < 0 ? model->headerData(Column, Qt::Horizontal, Qt::DisplayRole)
                                       : model->data(model->index(Row, Column), Qt::DisplayRole);
        return value.toString();
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid())
            return QRect();
        // The horizontal extent comes from the header for captions and cells alike, so it follows
        // scrolling, resizing and reordering of the columns; RowRect supplies just the vertical
        // part.
        QHeaderView* header = View->header();
        const int x = header->sectionViewportPosition(Column);
        const int width = header->sectionSize(Column);
        if (Row < 0)
            return QRect(header->mapToGlobal(QPoint(x, 0)), QSize(width, header->height()));
        const QRect row = View->RowRect(Row);
        return QRect(View->TableViewport()->mapToGlobal(QPoint(x, row.top())),
                     QSize(width, row.height()));
    }

    QAccessible::Role role() const override {
        return Row < 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        if (Row >= 0) {
            state.selectable = true;
            // Follows the current row alone, as IReportTable does not expose the range.
            state.selected = View->SelectedRow() == Row;
            state.focusable = true;
            state.focused = state.selected && View.Widget->hasFocus();
            // rect() is in screen coordinates, so it is mapped back to the viewport to tell
            // whether any part of the cell shows.
            const QRect local(View->TableViewport()->mapFromGlobal(rect().topLeft()),
                              rect().size());
            if (!local.intersects(View->TableViewport()->rect()))
                state.invisible = state.offscreen = true;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast has to happen here: with two base classes the cell interface lies at another
        // address than the object, and a void pointer cannot be adjusted later.
        return type == QAccessible::TableCellInterface
                   ? static_cast<QAccessibleTableCellInterface*>(this)
                   : nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return Row >= 0 && View && View->SelectedRow() == Row; }
    // Defined after TReportViewAccessible, whose Cell() it calls.
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return Column; }
    int rowIndex() const override { return Row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    TViewRef View;
    int Row;
    int Column;
};

class TReportViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    TReportViewAccessible(QWidget* view, IReportTable* table)
        : QAccessibleWidget(view, QAccessible::Table), Table(table) {}
    // The cells are registered with QAccessible separately, so they would stay behind if the table
    // did not delete them.
    ~TReportViewAccessible() override { Forget(); }

    TViewRef View() const { return {widget(), Table}; }
    QAbstractItemModel* Model() const { return View()->model(); }

    // The interfaces handed out so far, by child index (the captions first, then the cells).
    QAccessibleInterface* Cell(int row, int column) const {
        const int columns = columnCount();
        // Row -1 is accepted for the captions, and the column test also catches the -1 that
        // logicalIndexAt returns beyond the last section.
        if (column < 0 || column >= columns || row < -1 || row >= rowCount())
            return nullptr;
        // With 5 columns, row 2 and column 3 give (2 + 1) * 5 + 3 = 18, and the captions take 0 to
        // 4. child() reverses this, and indexOfChild and TReportView::NotifySelection use the same
        // numbering.
        const int index = (row + 1) * columns + column;
        if (const auto found = Cells.constFind(index); found != Cells.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto* cell = new TReportCellAccessible(View(), row, column);
        // Registration passes ownership to QAccessible. The id is kept rather than the pointer,
        // and the same cell is returned for later requests.
        Cells.insert(index, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    // After the model changed, what was handed out may stand for other data.
    void Forget() {
        // This destroys the cell objects, so a pointer obtained from Cell() must not be kept
        // across a model change.
        for (const QAccessible::Id id : std::as_const(Cells))
            QAccessible::deleteAccessibleInterface(id);
        Cells.clear();
    }

    // QAccessibleInterface
    int childCount() const override { return (rowCount() + 1) * columnCount(); }
    QAccessibleInterface* child(int index) const override {
        const int columns = columnCount();
        if (columns <= 0 || index < 0 || index >= childCount())
            return nullptr;
        // Undoes the numbering of Cell: 18 with 5 columns is row 18 / 5 - 1 = 2 and column 18 % 5
        // = 3.
        return Cell(index / columns - 1, index % columns);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Interfaces of other widgets are turned away here, before their row and column could be
        // read as a position in this table.
        if (!child || child->parent() != this)
            return -1;
        const QAccessibleTableCellInterface* cell =
            const_cast<QAccessibleInterface*>(child)->tableCellInterface();
        if (!cell)
            return -1;
        return (cell->rowIndex() + 1) * columnCount() + cell->columnIndex();
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const TViewRef view = View();
        const QPoint inHeader = view->header()->mapFromGlobal(QPoint(x, y));
        // The header is tried first because it lies outside the viewport, whose test below would
        // reject the point.
        if (view->header()->rect().contains(inHeader))
            return Cell(-1, view->header()->logicalIndexAt(inHeader.x()));
        const QPoint local = view->TableViewport()->mapFromGlobal(QPoint(x, y));
        if (!view->TableViewport()->rect().contains(local))
            return nullptr;
        const int row = view->RowAt(local.y());
        // Header and viewport share their left edge and scroll offset, so a viewport x can be
        // looked up in the header directly.
        const int column = view->header()->logicalIndexAt(local.x());
        return row < 0 || column < 0 ? nullptr : Cell(row, column);
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        // Cell would answer row -1 with a caption, which is a child of the table but not one of
        // its data rows.
        return row < 0 ? nullptr : Cell(row, column);
    }
    int columnCount() const override { return Model() ? std::max(0, Model()->columnCount()) : 0; }
    // Uses the count cached by the view rather than the model's own, so that it agrees with the
    // rows the view can select and paint.
    int rowCount() const override { return Model() ? View()->RowCount() : 0; }
    QString columnDescription(int column) const override {
        return Model() ? Model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()
                       : QString();
    }
    QString rowDescription(int) const override { return QString(); }

    // Whole rows are selected, so a current row counts as one selected cell per column.
    int selectedCellCount() const override { return View()->SelectedRow() < 0 ? 0 : columnCount(); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        const int row = View()->SelectedRow();
        if (row >= 0)
            for (int column = 0; column < columnCount(); ++column)
                cells.append(Cell(row, column));
        return cells;
    }
    int selectedColumnCount() const override { return 0; }
    QList<int> selectedColumns() const override { return {}; }
    int selectedRowCount() const override { return View()->SelectedRow() < 0 ? 0 : 1; }
    QList<int> selectedRows() const override {
        const int row = View()->SelectedRow();
        return row < 0 ? QList<int>() : QList<int>{row};
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return row >= 0 && View()->SelectedRow() == row; }
    // One row at a time, as the operator selects it.
    bool selectRow(int row) override {
        // -1 has to be refused here, since SetSelectedRow would take it as a request to clear the
        // selection.
        if (row < 0 || row >= rowCount())
            return false;
        View()->SetSelectedRow(row);
        // Selecting does not scroll by itself, and without this the row could stay out of sight.
        View()->ScrollTo(row);
        return true;
    }
    bool unselectRow(int row) override {
        if (!isRowSelected(row))
            return false;
        // Clears the entire selection, including the other rows of a range.
        View()->SetSelectedRow(-1);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Called when TReportView::ModelChanged sends its reset event. The kind of change is ignored,
    // because child indexes shift with rows and columns alike.
    void modelChange(QAccessibleTableModelChangeEvent*) override { Forget(); }

private:
    IReportTable* Table;
    // Mutable because the const queries of the interface fill it on demand.
    mutable QHash<int, QAccessible::Id> Cells;
};

QList<QAccessibleInterface*> TReportCellAccessible::columnHeaderCells() const {
    if (Row < 0 || !View)
        return {};
    QAccessibleInterface* table = parent();
    QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
    if (!cells)
        return {};
    // The downcast relies on the parent being the interface that the factory below made for this
    // view. The caption comes from the same cache as the table's children.
    return {static_cast<TReportViewAccessible*>(cells)->Cell(-1, Column)};
}

} // namespace

QAccessibleInterface* ReportViewAccessibleFactory(const QString& className, QObject* object) {
    // QAccessible also tries the names of base classes, so a class derived from TReportView gets
    // here as well. A null result lets other factories have their turn.
    if (className != QLatin1String("TReportView") || !object || !object->isWidgetType())
        return nullptr;
    // IReportTable is unrelated to QObject, so this has to be a dynamic cast across the object's
    // bases.
    if (auto* table = dynamic_cast<IReportTable*>(object))
        return new TReportViewAccessible(static_cast<QWidget*>(object), table);
    return nullptr;
}
