// Windows: the widget's area is painted again at once, through the window's paint message, so
// that it ends the way the window system expects (EndPaint).

#include "app/PresentNow.h"

#include <QWidget>

#include <windows.h>

void PresentNow(QWidget* widget, bool frame) {
    QWidget* window = widget->window();
    if (!window->isVisible())
        return;
    const auto hwnd = reinterpret_cast<HWND>(window->winId());
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    const QRect pixels(area.topLeft() * window->devicePixelRatio(),
                       area.size() * window->devicePixelRatio());
    const RECT rect{pixels.left(), pixels.top(), pixels.right() + 1, pixels.bottom() + 1};
    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN;
    if (frame)
        flags |= RDW_FRAME;
    RedrawWindow(hwnd, frame ? nullptr : &rect, nullptr, flags);
}
