/*
 * Shows a vector of samples, held by reference, as a read-only Qt table. A view takes the extent
 * from rowCount and columnCount, then calls data, which has CellText format one record. The vector
 * announces no changes, so SetItemCount must be called after it is filled for the view to learn of
 * the rows.
 */
#include "recordings/DataSetModel.h"

#include "platform/Conversions.h"
#include "protocol/varnik.h"

#include <algorithm>
#include <climits>

namespace {

struct TColumnInfo {
    const char* Caption;
    int Width;
};

// Indexed by TColumn, so the order must match that enum; an omitted entry would still compile and
// leave a null caption.
constexpr TColumnInfo Columns[TDataSetModel::ColumnCount] = {
    {"Index", 40},       {"Time", 135}, {"Trigger", 200}, {"Ext Rising", 75},
    {"Ext Falling", 75}, {"DIN", 75},   {"AIN", 60},
};

} // namespace

TDataSetModel::TDataSetModel(const std::vector<TFSData>& records, QObject* parent)
    : QAbstractTableModel(parent), Records(records) {}

void TDataSetModel::SetItemCount(int count) {
    // The reset must enclose the change: views discard their old indexes and selection and ask for
    // the extent again.
    beginResetModel();
    Count = std::max(count, 0);
    endResetModel();
}

// row is used only as the zero-based text of the Index column; the record is not looked up by it.
std::string TDataSetModel::CellText(const TFSData& record, int row, int column) {
    switch (column) {
    case colIndex:
        return std::to_string(row);
    case colTime:
        return TimeStampToStr(record.Time);
    case colTrigger:
        return TriggerSourceToStr(record.TriggerSource);
    case colExtRising:
        return DigitalMaskToStr(record.ExtRising);
    case colExtFalling:
        return DigitalMaskToStr(record.ExtFalling);
    case colDIN:
        return DigitalMaskToStr(record.DigitalIn);
    case colAIN:
        return FormatFloat("0.000", record.AnalogIn);
    default:
        return {};
    }
}

const char* TDataSetModel::ColumnCaption(int column) {
    return column >= 0 && column < ColumnCount ? Columns[column].Caption : "";
}

int TDataSetModel::ColumnWidth(int column) {
    return column >= 0 && column < ColumnCount ? Columns[column].Width : 0;
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
    // Cells have no children; without this, each cell would claim a whole table below it.
    if (parent.isValid())
        return 0;
    // Capped before the cast, since a larger size would not fit an int. A Count of 100 with 60
    // samples reports 60.
    const size_t available = std::min(Records.size(), static_cast<size_t>(INT_MAX));
    return std::min(Count, static_cast<int>(available));
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
    // The row is checked against the present size, so an index kept from before the vector shrank
    // gives an empty result.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    const std::string text = CellText(Records[index.row()], index.row(), index.column());
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= ColumnCount)
        return {};
    return QString::fromLatin1(Columns[section].Caption);
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Without the editable flag the cells stay read-only.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
