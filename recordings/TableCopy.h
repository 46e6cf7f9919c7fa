#pragma once
// Copying the table's rows to the clipboard as tab-separated text with a header line, as
// spreadsheets paste it: the cells as the table shows them, the decimal separator the system's.
// Long selections are written in slices, so that the window keeps answering.

#include "protocol/Records.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <string>
#include <vector>

class QTimer;

// The header line and the rows of `samples`, the first of which is row `firstRow` of the table.
// A cell that is a decimal number gets `decimal` for its point.
std::string TableHeaderText();
std::string TableRowsText(const TFSData* samples, size_t count, size_t firstRow, char decimal);

class TTableCopy : public QObject {
    Q_OBJECT

public:
    // The longest the GUI thread is held at a time.
    static constexpr int SliceMs = 20;

    explicit TTableCopy(QObject* parent = nullptr);
    // Starts copying rows `first` to `last` of `samples` (taken now, so that the table may grow
    // meanwhile); a copy under way is dropped.
    void Start(const std::vector<TFSData>& samples, size_t first, size_t last, char decimal);
    bool Busy() const;

signals:
    // The text is on the clipboard.
    void Copied(int rows);

private:
    void Slice();

    QTimer* Timer;
    std::vector<TFSData> Rows;
    size_t FirstRow = 0;
    size_t Done = 0;
    char Decimal = '.';
    QString Text;
};
