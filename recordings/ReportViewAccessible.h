#pragma once
// What screen readers see of TReportView: a table, with the table and cell interfaces, as Qt
// offers them for QTableView. Cells and column captions are made when asked and kept only until
// the model changes, so a recording of millions of rows costs nothing until a reader asks.

class QAbstractItemModel;
class QAccessibleInterface;
class QHeaderView;
class QObject;
class QRect;
class QString;
class QWidget;

// What the accessible table reads of a report view, which implements it.
class IReportTable {
public:
    virtual ~IReportTable() = default;
    virtual QAbstractItemModel* model() const = 0;
    virtual QHeaderView* header() const = 0;
    virtual QWidget* TableViewport() const = 0;
    virtual int RowCount() const = 0;
    virtual int SelectedRow() const = 0;
    virtual void SetSelectedRow(int row) = 0;
    virtual void ScrollTo(int row) = 0;
    virtual QRect RowRect(int row) const = 0;
    virtual int RowAt(int y) const = 0;
};

// The factory QAccessible asks for the interface of a TReportView.
QAccessibleInterface* ReportViewAccessibleFactory(const QString& className, QObject* object);
