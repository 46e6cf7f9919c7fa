#pragma once
// While an exchange blocks the event loop, what Qt paints must still reach the screen. Qt's own
// flush does that on X11 and Wayland. On Windows a window must be painted through its own paint
// message for that: Wine, for one, copies a window's pixels to the screen only at the end of one.

class QWidget;

// Puts what Qt has just painted into `widget` on the screen at once; `frame` includes the
// top-level window's title bar.
void PresentNow(QWidget* widget, bool frame = false);
