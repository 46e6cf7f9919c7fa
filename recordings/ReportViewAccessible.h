#pragma once
// What screen readers see of TReportView: a table, with the table and cell interfaces, as Qt
// offers them for QTableView. Cells and column captions are made when asked and kept only until
// the model changes, so a recording of millions of rows costs nothing until a reader asks.

class QAccessibleInterface;
class QObject;
class QString;

// The factory QAccessible asks for the interface of a TReportView.
QAccessibleInterface* ReportViewAccessibleFactory(const QString& className, QObject* object);
