#pragma once
// TfCatalog: the dialog that lists the instrument's catalog and lets the operator choose one
// recording. The list is virtual: its rows are computed from the caller's catalog vector, which
// is neither copied nor owned.

#include "session/CatalogColumns.h"

#include "protocol/Records.h"
#include "recordings/RecordTableModel.h"

#include <QDialog>

#include <string>
#include <vector>

class QAction;
class QLabel;
class QPushButton;
class QTableView;

struct TCatalogTable {
    using TRecord = TCatalogRecord;
    static constexpr int ColumnCount = CatalogColumnCount;
    static const TRecordColumn<TCatalogRecord> Columns[ColumnCount];
};

class TCatalogModel : public TRecordTableModel<TCatalogTable> {
public:
    explicit TCatalogModel(QObject* parent = nullptr) : TRecordTableModel(nullptr, parent) {}
    // Null shows an empty list.
    void SetCatalog(const std::vector<TCatalogRecord>* catalog) { SetRecords(catalog); }
    // The entries the archive holds, by position; empty marks none and leaves the rows plain.
    void SetHeld(std::vector<bool> held);
    bool Held(int row) const;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<bool> HeldRows;
};

class TfCatalog : public QDialog {
    Q_OBJECT

public:
    explicit TfCatalog(QWidget* parent = nullptr);

    // Shows the dialog modally over the catalog (which must outlive the call) and returns the
    // 0-based position of the chosen entry, or -1 when the operator cancels or chose nothing.
    int SelectDataSet(const std::vector<TCatalogRecord>* catalog);
    // With an archive set: the entries it holds are shaded, and a line under the list says so or
    // why the archive could not be asked (`note` then). Without one the dialog stays plain.
    void MarkHeld(std::vector<bool> held, const QString& note = QString());

    QTableView* lView = nullptr;
    QPushButton* bOk = nullptr;
    QPushButton* bCancel = nullptr;
    QAction* actOk = nullptr;
    QAction* actCancel = nullptr;
    QLabel* lHeld = nullptr; // shown only with an archive set

    void actOkExecute();
    void actOkUpdate();
    void actCancelExecute();
    void FormMouseWheel(int wheelDelta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TCatalogModel* Model = nullptr; // holds the pointer to the caller's catalog
};
