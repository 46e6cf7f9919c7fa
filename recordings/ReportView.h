#pragma once
// TReportView: a model shown as a report-style list (column captions, one fixed row height, grid
// lines, whole rows selected as one range) whose work is proportional to the rows on screen, not to
// the rows of the model. QTableView keeps one header item per row even when its vertical header
// is hidden, which costs megabytes and milliseconds for a long recording.

#include "recordings/ReportViewAccessible.h"

#include <QAbstractScrollArea>
#include <QPersistentModelIndex>
#include <QPointer>

#include <utility>

class QAbstractItemModel;
class QHeaderView;

class TReportView : public QAbstractScrollArea, public IReportTable {
    Q_OBJECT

public:
    explicit TReportView(QWidget* parent = nullptr);
    ~TReportView() override;

    // The view does not own the model; a model that is destroyed leaves the view empty.
    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const override { return Model; }
    // The column captions and widths; its sections are the model's columns.
    QHeaderView* header() const override { return Header; }
    QWidget* TableViewport() const override { return viewport(); }

    int RowCount() const override { return Rows; }
    int RowHeight() const { return RowPixels; }
    void SetRowHeight(int pixels);
    bool ShowGrid() const { return Grid; }
    void SetShowGrid(bool show);

    // The selected (and current) row, or -1.
    int SelectedRow() const override;
    // Selects one row, or nothing for -1; a row outside the model is ignored. Does not scroll.
    void SetSelectedRow(int row) override;
    // The rows selected, first and last (the selected row is one of the two); -1, -1 for none.
    std::pair<int, int> SelectedRange() const;
    // Selects the rows from `anchor` to `row`, which becomes the selected row. Does not scroll.
    void SelectRange(int anchor, int row);
    // Scrolls the least needed to show the whole row.
    void ScrollTo(int row) override;

    int TopRow() const;
    // The rows that fit on the viewport whole (at least 1): the page of PageUp and PageDown.
    int PageRows() const;
    // The rectangle of a row across the columns, in viewport coordinates.
    QRect RowRect(int row) const override;
    // The row at a viewport y, or -1.
    int RowAt(int y) const override;

signals:
    void SelectionChanged(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Dragged with the button held, the range follows the mouse.
    void mouseMoveEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;

private:
    void ModelChanged();
    void UpdateGeometries();
    void UpdateRow(int row);
    void NotifySelection();
    int AnchorRow() const;

    QPointer<QAbstractItemModel> Model;
    QHeaderView* Header = nullptr;
    QPersistentModelIndex Selected;
    int NotifiedRow = -1;
    // The other end of the selected range (the selected row itself for one row).
    int Anchor = -1;
    int Rows = 0;
    int RowPixels = 0;
    int HeaderPixels = -1;
    bool Grid = true;
};
