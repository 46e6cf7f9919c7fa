#pragma once
// Shared by the GUI tests' drivers of modal windows (WhenModal and TModalWatcher).

#include <QWidget>

// Keys reach a window's shortcuts only once it is active; on a loaded machine that comes a little
// after it is shown. True when `window` is active; otherwise asks for that, to be polled again.
inline bool ReadyForKeys(QWidget* window) {
    if (window->isActiveWindow())
        return true;
    window->activateWindow();
    return false;
}
