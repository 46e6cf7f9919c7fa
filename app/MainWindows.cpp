// TfVarnik's standard MDI window actions and the list of child windows in the "Okno" menu.

#include "app/uMain.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// Windows tiles the children that are neither minimised nor hidden, and leaves a row at the
// bottom for the minimised ones.
struct TTiling {
    // Children that get a tile, in the order they were passed in.
    QList<QMdiSubWindow*> Windows;
    // The part of the viewport left for them, in viewport coordinates.
    QRect Area;
};

// Sorts the children into tiled and minimised and takes the height of the tallest minimised one
// off the bottom of the area.
TTiling TilingOf(const QList<QMdiSubWindow*>& children, const QMdiArea* area) {
    TTiling tiling{{}, area->viewport()->rect()};
    int iconRow = 0;
    for (QMdiSubWindow* child : children) {
        if (child->isMinimized())
            iconRow = std::max(iconRow, child->height());
        else
            tiling.Windows.append(child);
    }
    // The strip is reserved only if some height remains above it: a viewport 600 pixels high with
    // a 30 pixel icon row leaves 570.
    if (iconRow > 0 && tiling.Area.height() > iconRow)
        tiling.Area.setBottom(tiling.Area.bottom() - iconRow);
    return tiling;
}

// Piece `index` of `count` equal pieces of `length` pixels starting at `start`, the remainder
// spread over the pieces.
std::pair<int, int> Piece(int start, int length, int index, int count) {
    // Both ends come from the same formula, so one piece ends where the next begins. A length of
    // 100 in 3 pieces gives 0-33, 33-66 and 66-100, that is 33, 33 and 34 pixels. The product is
    // taken in 64 bits so that it cannot overflow an int.
    const int from = start + int(int64_t(length) * index / count);
    const int to = start + int(int64_t(length) * (index + 1) / count);
    return {from, to - from};
}

void Tile(const QList<QMdiSubWindow*>& children, const QMdiArea* area, bool rows) {
    TTiling tiling = TilingOf(children, area);
    // With nothing to tile the loop is skipped, so Piece never divides by zero.
    const int count = int(tiling.Windows.size());
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow* child = tiling.Windows[i];
        // Restored first, so that the child does not stay in the maximised state with a tile's
        // geometry.
        if (child->isMaximized())
            child->showNormal();
        const QRect& a = tiling.Area;
        if (rows) {
            const auto [y, height] = Piece(a.top(), a.height(), i, count);
            child->setGeometry(a.left(), y, a.width(), height);
        } else {
            const auto [x, width] = Piece(a.left(), a.width(), i, count);
            child->setGeometry(x, a.top(), width, a.height());
        }
    }
}

} // namespace

QList<QMdiSubWindow*> TfVarnik::ChildWindows() const {
    QList<QMdiSubWindow*> children;
    // Creation order keeps the numbers in the menu steady while the operator switches windows.
    // Minimised children count, hidden ones do not.
    for (QMdiSubWindow* child : MdiArea->subWindowList(QMdiArea::CreationOrder))
        if (!child->isHidden())
            children.append(child);
    return children;
}

void TfVarnik::WindowClose() {
    if (QMdiSubWindow* child = MdiArea->currentSubWindow())
        child->close();
}

void TfVarnik::WindowCascade() {
    MdiArea->cascadeSubWindows();
}

void TfVarnik::WindowTileHorizontal() {
    // Horizontal means full-width rows stacked from top to bottom; vertical means columns side by
    // side.
    Tile(ChildWindows(), MdiArea, true);
}

void TfVarnik::WindowTileVertical() {
    Tile(ChildWindows(), MdiArea, false);
}

void TfVarnik::WindowMinimizeAll() {
    for (QMdiSubWindow* child : ChildWindows())
        child->showMinimized();
}

void TfVarnik::UpdateWindowList() {
    UpdateActions();
    // Last time's entries, separator included, are taken out and deleted first; otherwise the list
    // would grow at each opening of the menu.
    for (QAction* action : WindowListActions) {
        miWindow->removeAction(action);
        delete action;
    }
    WindowListActions.clear();

    const QList<QMdiSubWindow*> children = ChildWindows();
    if (children.isEmpty())
        return;
    WindowListActions.push_back(miWindow->addSeparator());
    const QMdiSubWindow* current = MdiArea->currentSubWindow();
    int number = 0;
    for (QMdiSubWindow* child : children) {
        ++number;
        QString title = child->windowTitle();
        // A single ampersand would be taken as a mnemonic mark: "A&B" has to be passed as "A&&B"
        // to show as typed.
        title.replace(QLatin1Char('&'), QLatin1String("&&"));
        // Only one-digit numbers can serve as a mnemonic key, so the tenth window and later ones
        // show the bare title. The title is filled in last, which leaves a "%1" inside it alone.
        if (number <= 9)
            title = QStringLiteral("&%1 %2").arg(number).arg(title);
        QAction* action = miWindow->addAction(title);
        action->setCheckable(true);
        action->setChecked(child == current);
        // The entry outlives the menu's closing, and the window may be gone before the entry is
        // used; the pointer then turns null and the click does nothing.
        QPointer<QMdiSubWindow> target(child);
        connect(action, &QAction::triggered, this, [this, target] {
            if (target) {
                // Just a minimised window is restored; a maximised one keeps its state when
                // activated.
                if (target->isMinimized())
                    target->showNormal();
                MdiArea->setActiveSubWindow(target);
            }
        });
        WindowListActions.push_back(action);
    }
}
