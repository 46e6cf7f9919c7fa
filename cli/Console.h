#pragma once
// What the progress bar needs to know of the terminal; the OS's part (ConsolePosix.cpp).

// Whether standard error is a terminal, where a bar can be redrawn in place.
bool StderrIsTerminal();
// The terminal's width in columns; 80 when it does not say.
int StderrColumns();
