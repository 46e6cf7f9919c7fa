/*
 * Moves the selection of an item view by one row per wheel turn: WheelSelect reads the selected
 * row, WheelTargetRow works out the new one by arithmetic alone, and SelectRow applies it if they
 * differ.
 */
#include "recordings/WheelSelection.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

int WheelTargetRow(int selected, int rowCount, int delta) {
    if (delta <= 0) {
        // With 5 rows, a turn down on row 4 computes 5, which does not exist, so 4 is returned; an
        // empty list keeps -1.
        const int next = selected < 0 ? 0 : selected + 1;
        return next < rowCount ? next : selected;
    }
    return selected > 0 && selected < rowCount ? selected - 1 : selected;
}

int SelectedRow(const QAbstractItemView& view) {
    const QItemSelectionModel* selection = view.selectionModel();
    if (!selection)
        return -1;
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void SelectRow(QAbstractItemView& view, int row) {
    QItemSelectionModel* selection = view.selectionModel();
    if (!selection || !view.model())
        return;
    if (row < 0) {
        selection->clearSelection();
        return;
    }
    const QModelIndex index = view.model()->index(row, 0);
    if (!index.isValid())
        return;
    // The view scrolls to a new current index unless told not to.
    const bool autoScroll = view.hasAutoScroll();
    view.setAutoScroll(false);
    // Selecting the whole row matters, since selectedRows reports only rows selected in full.
    selection->setCurrentIndex(index,
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view.setAutoScroll(autoScroll);
}

void WheelSelect(QAbstractItemView& view, int delta) {
    const int rows = view.model() ? view.model()->rowCount() : 0;
    const int selected = SelectedRow(view);
    const int target = WheelTargetRow(selected, rows, delta);
    if (target != selected)
        SelectRow(view, target);
}
