/*
 * Wraps items onto rows, with Place doing both the measuring and the positioning. heightForWidth
 * runs it without moving anything and setGeometry runs it for real, so both break rows by the same
 * rule. The items belong to the layout, and StretchAt marks the first one that goes to the right
 * end.
 */
#include "recordings/FlowLayout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

TFlowLayout::TFlowLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
}

TFlowLayout::~TFlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void TFlowLayout::addItem(QLayoutItem* item) {
    Items.append(item);
}

QLayoutItem* TFlowLayout::itemAt(int index) const {
    return index >= 0 && index < Items.size() ? Items.at(index) : nullptr;
}

QLayoutItem* TFlowLayout::takeAt(int index) {
    if (index < 0 || index >= Items.size())
        return nullptr;
    // Keeps the mark on the same item: with StretchAt 3, taking item 1 makes it 2, while taking
    // item 3 leaves it.
    if (StretchAt > index)
        --StretchAt;
    return Items.takeAt(index);
}

int TFlowLayout::Gap() const {
    // A nested layout takes its parent's spacing, as a nested box layout would.
    if (spacing() >= 0)
        return spacing();
    // A negative outer spacing counts as 0, so that items do not overlap.
    if (const auto* outer = qobject_cast<const QLayout*>(parent()))
        return std::max(outer->spacing(), 0);
    const QWidget* owner = parentWidget();
    return owner ? owner->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) : 0;
}

int TFlowLayout::heightForWidth(int width) const {
    // Place uses the rectangle's height only when applying, so 0 will do here.
    return Place(QRect(0, 0, width, 0), false);
}

QSize TFlowLayout::minimumSize() const {
    // The widest control whole: narrower than that it would have to be cut.
    int width = 0;
    for (const QLayoutItem* item : Items)
        if (!item->isEmpty())
            width = std::max(width, item->sizeHint().width());
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), heightForWidth(width + m.left() + m.right()));
}

QSize TFlowLayout::sizeHint() const {
    const int gap = Gap();
    int width = 0, height = 0, shown = 0;
    for (const QLayoutItem* item : Items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // The gap goes only between shown items: widths 50 and 60 with a gap of 6 make 116.
        width += hint.width() + (shown++ > 0 ? gap : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void TFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Place(rect, true);
}

int TFlowLayout::Place(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = Gap();
    int y = area.top();
    int first = 0;
    const int n = static_cast<int>(Items.size());
    bool anyRow = false;
    while (first < n) {
        // The row: as many items as fit, at least one.
        int last = first, used = 0, height = 0, shown = 0;
        for (; last < n; ++last) {
            if (Items.at(last)->isEmpty())
                continue;
            const QSize hint = Items.at(last)->sizeHint();
            const int need = used + (shown > 0 ? gap : 0) + hint.width();
            // With 200 pixels, a gap of 6 and widths 90, 80 and 40, the first two use 176 and the
            // third would need 222, so it starts the next row. The first shown item is taken even
            // if too wide, or the loop would not advance.
            if (shown > 0 && need > area.width())
                break;
            used = need;
            height = std::max(height, hint.height());
            ++shown;
        }
        // Only empty items are left, which get neither a row nor a gap.
        if (shown == 0)
            break;
        if (anyRow)
            y += gap;
        anyRow = true;
        // All in one row: the height the outer layout gave, as a box layout takes it.
        if (apply && first == 0 && last == n)
            height = area.height();
        if (apply) {
            // Left part from the left edge, the part after the stretch back from the right.
            int x = area.left();
            int right = area.left() + area.width();
            // The mark is limited to this row. With StretchAt 3, a row of items 0 to 1 gets split
            // 2 and stays left; a row from item 3 on gets split 3 and goes wholly right.
            const int split = StretchAt < 0 ? last : std::clamp(StretchAt, first, last);
            // Placed from the last item backwards, so the last one ends at the right edge and the
            // order is kept.
            for (int k = last - 1; k >= split; --k) {
                QLayoutItem* item = Items.at(k);
                if (item->isEmpty())
                    continue;
                const int w = std::min(item->sizeHint().width(), area.width());
                right -= w;
                item->setGeometry(QRect(right, y, w, height));
                right -= gap;
            }
            for (int k = first; k < split; ++k) {
                QLayoutItem* item = Items.at(k);
                if (item->isEmpty())
                    continue;
                const int w = std::min(item->sizeHint().width(), area.width());
                item->setGeometry(QRect(x, y, w, height));
                x += w + gap;
            }
        }
        y += height;
        first = last;
    }
    const QMargins m = contentsMargins();
    // The margins were taken off the area at the start and are added back; without shown items
    // they are the whole height.
    return y - area.top() + m.top() + m.bottom();
}
