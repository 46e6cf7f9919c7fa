#pragma once
// Where a cursor out of the visible span shows: an arrow at the plot's edge on the side it went,
// which a click brings back into view. Pure functions of the chart's mapping.

#include "recordings/ChartGeometry.h"

#include <QPoint>
#include <QPolygon>
#include <QRect>

// -1 when the cursor's column lies left of the plot, 1 right of it, 0 in view.
int CursorSide(const TChartMapping& map, int x);
// The arrow's box for cursor `which` (0 A, 1 B) on `side`: inside the plot at its edge, B's under
// A's; empty for side 0.
QRect CursorArrowBox(const TChartMapping& map, int side, int which);
// The triangle in the box, pointing out of the plot.
QPolygon CursorArrowShape(const QRect& box, int side);
// The cursor whose arrow (on sides[which]) lies under `at`, or -1.
int CursorArrowAt(const TChartMapping& map, const int sides[2], QPoint at);
