#pragma once
// TfCatalog: the dialog that lists the instrument's catalog and lets the operator choose one
// recording. The list is virtual: its rows are computed from the caller's catalog vector, which
// is neither copied nor owned.

#include "protocol/Records.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <string>
#include <vector>

class QAction;
class QPushButton;
class QTableView;

class TCatalogModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int ColumnCount = 9;

    explicit TCatalogModel(QObject* parent = nullptr);
    // Null shows an empty list.
    void SetCatalog(const std::vector<TCatalogRecord>* catalog);

    static std::string CellText(const TCatalogRecord& record, int row, int column);
    static const char* ColumnCaption(int column);
    // 0 for the view's default width.
    static int ColumnWidth(int column);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const std::vector<TCatalogRecord>* Catalog = nullptr;
};

class TfCatalog : public QDialog {
    Q_OBJECT

public:
    explicit TfCatalog(QWidget* parent = nullptr);

    // Shows the dialog modally over the catalog (which must outlive the call) and returns the
    // 0-based position of the chosen entry, or -1 when the operator cancels or chose nothing.
    int SelectDataSet(const std::vector<TCatalogRecord>* catalog);

    QTableView* lView = nullptr;
    QPushButton* bOk = nullptr;
    QPushButton* bCancel = nullptr;
    QAction* actOk = nullptr;
    QAction* actCancel = nullptr;

    void actOkExecute();
    void actOkUpdate();
    void actCancelExecute();
    void FormMouseWheel(int wheelDelta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TCatalogModel* Model = nullptr; // holds the pointer to the caller's catalog
};
