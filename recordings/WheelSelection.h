#pragma once
// The mouse-wheel rule of the program's lists: a turn away from the user (positive delta) selects
// the row above, a turn towards the user (zero or negative delta) the row below, or the first row
// when nothing is selected. The selection never leaves the existing rows, and the list is not
// scrolled to it: the view's own wheel scrolling follows.

class QAbstractItemView;

// The row to select after a wheel turn; `selected` itself (-1 for none) when nothing changes.
int WheelTargetRow(int selected, int rowCount, int delta);

// The selected row of a single-selection list, or -1.
int SelectedRow(const QAbstractItemView& view);
// Selects one whole row (or nothing for -1) without scrolling the list.
void SelectRow(QAbstractItemView& view, int row);
// Applies the wheel rule to the view.
void WheelSelect(QAbstractItemView& view, int delta);
