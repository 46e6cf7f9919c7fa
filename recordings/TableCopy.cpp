/*
 * Turns table rows into tab-separated text and puts it on the clipboard without holding the event
 * loop for long. Start takes its own copy of the rows, writes the header line and runs the first
 * slice itself. Each slice appends rows until its time is up and leaves the timer running if rows
 * remain. Done counts the rows already written; once it reaches the end, the text goes to the
 * clipboard, the buffers are freed and Copied is emitted.
 */
#include "recordings/TableCopy.h"

#include "recordings/DataSetModel.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>

namespace {

// A cell such as -1.250: a sign, digits, a point and digits.
bool IsDecimalNumber(const std::string& cell) {
    const size_t start = !cell.empty() && cell[0] == '-';
    const size_t point = cell.find('.');
    // A digit is needed on both sides of the point: "-.5" and "5." are refused. In "-1.250" start
    // is 1 and point is 2.
    if (point == std::string::npos || point == start || point + 1 == cell.size())
        return false;
    // Only the first point is let through, so a second one fails as a non-digit and "2008.12.31"
    // is no number.
    for (size_t i = start; i < cell.size(); ++i)
        if (i != point && (cell[i] < '0' || cell[i] > '9'))
            return false;
    return true;
}

} // namespace

std::string TableHeaderText() {
    std::string text;
    for (int c = 0; c < TDataSetModel::ColumnCount; ++c) {
        text += TDataSetModel::ColumnCaption(c);
        text += c + 1 < TDataSetModel::ColumnCount ? '\t' : '\n';
    }
    return text;
}

std::string TableRowsText(const TFSData* samples, size_t count, size_t firstRow, char decimal) {
    std::string text;
    text.reserve(count * 96);
    for (size_t i = 0; i < count; ++i) {
        const int row = static_cast<int>(firstRow + i);
        for (int c = 0; c < TDataSetModel::ColumnCount; ++c) {
            std::string cell = TDataSetModel::CellText(samples[i], row, c);
            if (decimal != '.' && IsDecimalNumber(cell))
                std::replace(cell.begin(), cell.end(), '.', decimal);
            text += cell;
            text += c + 1 < TDataSetModel::ColumnCount ? '\t' : '\n';
        }
    }
    return text;
}

TTableCopy::TTableCopy(QObject* parent) : QObject(parent), Timer(new QTimer(this)) {
    // With interval 0 the next slice comes as soon as the event loop has dealt with what is
    // waiting.
    Timer->setInterval(0);
    connect(Timer, &QTimer::timeout, this, &TTableCopy::Slice);
}

void TTableCopy::Start(const std::vector<TFSData>& samples, size_t first, size_t last,
                       char decimal) {
    // This comes before the early returns, so even an empty or reversed range drops the copy under
    // way, and no Copied follows for it.
    Timer->stop();
    if (samples.empty())
        return;
    // `last` is inclusive, hence the + 1 where the end of the range is formed below.
    last = std::min(last, samples.size() - 1);
    if (first > last)
        return;
    Rows.assign(samples.begin() + static_cast<std::ptrdiff_t>(first),
                samples.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    FirstRow = first;
    Done = 0;
    Decimal = decimal;
    Text = QString::fromLatin1(TableHeaderText());
    // Room for all the rows at once, so that no slice copies what the others wrote.
    Text.reserve(Text.size() + static_cast<qsizetype>(Rows.size()) * 80);
    // A short copy is finished, and Copied emitted, before Start returns.
    Slice();
}

bool TTableCopy::Busy() const {
    return Timer->isActive();
}

void TTableCopy::Slice() {
    QElapsedTimer held;
    held.start();
    // Rows in steps small enough to look at the clock often.
    constexpr size_t Step = 2000;
    // The clock is read between steps, so a slice may run over SliceMs by up to one step.
    while (Done < Rows.size() && held.elapsed() < SliceMs) {
        const size_t count = std::min(Step, Rows.size() - Done);
        // The rows' texts are ASCII, the captions too; widened slice by slice, never all at once.
        const std::string rows = TableRowsText(Rows.data() + Done, count, FirstRow + Done, Decimal);
        Text.append(QLatin1StringView(rows.data(), static_cast<qsizetype>(rows.size())));
        Done += count;
    }
    if (Done < Rows.size()) {
        Timer->start();
        return;
    }
    Timer->stop();
    QGuiApplication::clipboard()->setText(Text);
    // The count is taken before the rows are freed, and the signal goes last, so a slot may call
    // Start again at once.
    const int rows = static_cast<int>(Rows.size());
    Rows = {};
    Text = QString();
    emit Copied(rows);
}
