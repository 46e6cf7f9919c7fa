#pragma once
// Reading a TReportView back from its painted pixels: which columns of a row show the selection.

#include "recordings/ReportView.h"

#include <QHeaderView>
#include <QImage>

// The number of visible columns whose cell in `row` is painted in the highlight colour.
inline int HighlightedColumns(TReportView& view, int row) {
    const QImage image = view.viewport()->grab().toImage();
    const QColor highlight = view.palette().color(QPalette::Highlight);
    const int y = view.RowRect(row).center().y();
    if (y < 0 || y >= image.height())
        return 0;
    int count = 0;
    for (int column = 0; column < view.header()->count(); ++column) {
        // Just inside the cell's left edge: past the grid line, before the text.
        const int x = view.header()->sectionViewportPosition(column) + 1;
        if (x >= 0 && x < image.width() && image.pixelColor(x, y) == highlight)
            ++count;
    }
    return count;
}
