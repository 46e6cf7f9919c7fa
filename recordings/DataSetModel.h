#pragma once
// The dataset window's table: one row per sample, computed when the view asks for it.

#include "protocol/Records.h"
#include "recordings/RecordTableModel.h"

#include <vector>

struct TDataSetTable {
    using TRecord = TFSData;
    static constexpr int ColumnCount = 7;
    static const TRecordColumn<TFSData> Columns[ColumnCount];
};

class TDataSetModel : public TRecordTableModel<TDataSetTable> {
public:
    enum TColumn { colIndex, colTime, colTrigger, colExtRising, colExtFalling, colDIN, colAIN };

    // The samples belong to the window and outlive the model. The row count is set, not derived,
    // because the samples are read after the window opens.
    explicit TDataSetModel(const std::vector<TFSData>& records, QObject* parent = nullptr)
        : TRecordTableModel(&records, parent) {}
};
