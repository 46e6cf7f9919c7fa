// TSaveHold: a close event filter on the window being saved.

#include "app/SaveHold.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

TSaveHold::TSaveHold(QWidget& window) : QObject(&window), Window(window) {
    setObjectName(QStringLiteral("SaveHold"));
    window.installEventFilter(this);
}

TSaveHold& TSaveHold::Of(QWidget& window) {
    if (auto* hold =
            window.findChild<TSaveHold*>(QStringLiteral("SaveHold"), Qt::FindDirectChildrenOnly))
        return *hold;
    return *new TSaveHold(window);
}

void TSaveHold::Release() {
    if (Holds > 0 && --Holds == 0 && CloseAsked) {
        CloseAsked = false;
        // After the slot that released it, so that nothing of the window is used once it goes.
        QTimer::singleShot(0, &Window, [window = &Window] { window->close(); });
    }
}

bool TSaveHold::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &Window && event->type() == QEvent::Close && Holds > 0) {
        CloseAsked = true;
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
