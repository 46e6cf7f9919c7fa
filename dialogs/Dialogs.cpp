// Placing the program's forms, and their common font.

#include "dialogs/Dialogs.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

void CentreOver(QWidget* form, const QWidget* over) {
    if (!form)
        return;
    QSize size = form->frameGeometry().size();
    // Before it is first shown the window system has not framed the form; its frame will be
    // much like the main window's.
    if (over && !form->testAttribute(Qt::WA_WState_Created) && over->isVisible())
        size += over->frameGeometry().size() - over->geometry().size();
    QRect area;
    QPoint centre;
    if (over) {
        centre = over->frameGeometry().center();
        if (const QScreen* screen = over->screen())
            area = screen->availableGeometry();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
        centre = area.center();
    }
    QPoint topLeft(centre.x() - size.width() / 2, centre.y() - size.height() / 2);
    if (area.isValid()) {
        // A main window partly off the screen must not push the form off it too.
        topLeft.setX(std::max(area.left(), std::min(topLeft.x(), area.right() + 1 - size.width())));
        topLeft.setY(
            std::max(area.top(), std::min(topLeft.y(), area.bottom() + 1 - size.height())));
    }
    form->move(topLeft);

    // The forms have no owner, yet belong above the main window.
    if (over && over->windowHandle() && form->isWindow()) {
        form->winId();
        if (QWindow* window = form->windowHandle())
            window->setTransientParent(over->windowHandle());
    }
}

QFont FormFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    return font;
}
