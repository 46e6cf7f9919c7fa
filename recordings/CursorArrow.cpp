/*
 * Places, shapes and hit-tests the arrows that stand for cursors outside the plot. The side found
 * by CursorSide feeds the other functions, and CursorArrowAt tests the very boxes CursorArrowBox
 * returns.
 */
#include "recordings/CursorArrow.h"

namespace {

constexpr int ArrowSize = 14;
// Below the cursors' letters, which take the plot's top 15 pixels.
constexpr int ArrowTop = 18;

} // namespace

int CursorSide(const TChartMapping& map, int x) {
    if (x < map.PlotLeft)
        return -1;
    // The column at PlotLeft + PlotWidth still belongs to the plot.
    if (x > map.PlotLeft + map.PlotWidth)
        return 1;
    return 0;
}

QRect CursorArrowBox(const TChartMapping& map, int side, int which) {
    if (side == 0)
        return {};
    // A's box starts 18 pixels below the plot's top and B's at 18 + 18 = 36, leaving 4 pixels
    // between the 14-pixel boxes.
    const int top = map.PlotBottom - map.PlotHeight + ArrowTop + which * (ArrowSize + 4);
    const int left = side < 0 ? map.PlotLeft + 2 : map.PlotLeft + map.PlotWidth - 2 - ArrowSize;
    return QRect(left, top, ArrowSize, ArrowSize);
}

QPolygon CursorArrowShape(const QRect& box, int side) {
    const int middle = box.top() + box.height() / 2;
    if (side < 0)
        return QPolygon({QPoint(box.left(), middle), QPoint(box.right(), box.top()),
                         QPoint(box.right(), box.bottom())});
    return QPolygon({QPoint(box.right(), middle), QPoint(box.left(), box.top()),
                     QPoint(box.left(), box.bottom())});
}

int CursorArrowAt(const TChartMapping& map, const int sides[2], QPoint at) {
    for (int k = 0; k < 2; ++k)
        if (sides[k] != 0 && CursorArrowBox(map, sides[k], k).contains(at))
            return k;
    return -1;
}
