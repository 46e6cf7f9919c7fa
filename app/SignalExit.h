#pragma once
// Ending the program from outside: a request to terminate (SIGTERM, the interrupt key, a hang-up
// of the terminal it was started from) ends it as closing the main window does, settings written.
// A lost X server cannot be handled this way: Qt's X11 backend prints "The X11 connection broke"
// and calls exit(1) on the spot, so the settings of that run are not written; a file being saved
// then is left whole, and its unfinished replacement, having no name yet, vanishes with it.

class QWidget;

// Call once, with the main window, before the message loop runs.
void EndOnSignals(QWidget* mainWindow);
