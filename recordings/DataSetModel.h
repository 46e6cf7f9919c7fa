#pragma once
// The dataset window's table as a virtual list: every cell is computed from the window's samples
// when the view asks for it, and nothing is cached, whatever the length of the recording.

#include "protocol/Records.h"

#include <QAbstractTableModel>

#include <string>
#include <vector>

class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum TColumn { colIndex, colTime, colTrigger, colExtRising, colExtFalling, colDIN, colAIN };
    static constexpr int ColumnCount = 7;

    // The samples belong to the window and outlive the model.
    explicit TDataSetModel(const std::vector<TFSData>& records, QObject* parent = nullptr);

    // The row count is set, not derived, because the samples are read after the window opens;
    // every path that fills them sets it. Rows beyond the samples are never reported.
    void SetItemCount(int count);
    int ItemCount() const { return Count; }

    // The text of one cell (ASCII, Windows-1250 compatible).
    static std::string CellText(const TFSData& record, int row, int column);
    static const char* ColumnCaption(int column);
    static int ColumnWidth(int column);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const std::vector<TFSData>& Records;
    int Count = 0;
};
