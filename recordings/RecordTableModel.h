#pragma once
// A read-only virtual table over records that belong to someone else: each cell is computed from
// its record when the view asks for it, and nothing is cached, whatever the number of records.
// `TTable` names the record type and its columns:
//   using TRecord = ...;
//   static constexpr int ColumnCount = ...;
//   static const TRecordColumn<TRecord> Columns[ColumnCount];

#include "platform/Conversions.h"

#include <QAbstractTableModel>
#include <QString>

#include <algorithm>
#include <string>
#include <vector>

template <class TRecord> struct TRecordColumn {
    const char* Caption;
    int Width; // 0: the view's default
    // The cell's text (ASCII, Windows-1250 compatible); `row` is the record's index.
    std::string (*Text)(const TRecord& record, int row);
};

template <class TTable> class TRecordTableModel : public QAbstractTableModel {
public:
    using TRecord = typename TTable::TRecord;
    static constexpr int ColumnCount = TTable::ColumnCount;

    explicit TRecordTableModel(const std::vector<TRecord>* records, QObject* parent = nullptr)
        : QAbstractTableModel(parent), Records(records) {}

    // The records outlive the model (null shows an empty table); all of them are rows.
    void SetRecords(const std::vector<TRecord>* records) {
        beginResetModel();
        Records = records;
        Count = records ? ClampToInt(records->size()) : 0;
        endResetModel();
    }
    // The row count, for records that are filled after the model is made. Rows beyond the
    // records are never reported.
    void SetItemCount(int count) {
        beginResetModel();
        Count = std::max(count, 0);
        endResetModel();
    }
    // More rows at the end, for records that arrive while they are shown: the selection and the
    // scroll position stay.
    void GrowTo(int count) {
        if (count <= Count) {
            return;
        }
        beginInsertRows(QModelIndex(), Count, count - 1);
        Count = count;
        endInsertRows();
    }
    int ItemCount() const { return Count; }

    static std::string CellText(const TRecord& record, int row, int column) {
        return column >= 0 && column < ColumnCount ? TTable::Columns[column].Text(record, row)
                                                   : std::string();
    }
    static const char* ColumnCaption(int column) {
        return column >= 0 && column < ColumnCount ? TTable::Columns[column].Caption : "";
    }
    static int ColumnWidth(int column) {
        return column >= 0 && column < ColumnCount ? TTable::Columns[column].Width : 0;
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        if (parent.isValid() || !Records)
            return 0;
        return std::min(Count, ClampToInt(Records->size()));
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : ColumnCount;
    }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
            return {};
        const std::string text =
            CellText((*Records)[static_cast<size_t>(index.row())], index.row(), index.column());
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    }
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
            section >= ColumnCount)
            return {};
        return QString::fromLatin1(TTable::Columns[section].Caption);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid())
            return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }

private:
    const std::vector<TRecord>* Records;
    int Count = 0;
};
