// EndOnSignals on Windows: there are no such signals for a windowed program. Windows ends a
// session by asking every window to close, which reaches the main window as its close event,
// settings written; nothing more is needed here.

#include "app/SignalExit.h"

void EndOnSignals(QWidget*) {}
