#pragma once
// Shared by the GUI tests' drivers of modal windows (WhenModal and TModalWatcher).

#include <QAbstractButton>
#include <QTest>
#include <QWidget>
#include <QWindow>

// Keys reach a window's shortcuts only once it is active; on a loaded machine that comes a little
// after it is shown. True when `window` is active; otherwise asks for that, to be polled again.
inline bool ReadyForKeys(QWidget* window) {
    if (window->isActiveWindow())
        return true;
    window->activateWindow();
    return false;
}

// Cancel, close and dismiss controls are pressed as the operator presses them, through the
// window system: a button that answers click() but not the mouse would pass otherwise.
inline void PressThroughWindow(QAbstractButton* button) {
    QWidget* window = button->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      button->mapTo(window, button->rect().center()));
}

// Esc typed into the window, as the window system delivers it.
inline void DismissThroughWindow(QWidget* window) {
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
}
