#pragma once
// Makes sure standard input, output and error are open before a program opens anything else.
// Started with one of them closed, the next file it opened (the instrument's port) would take
// its number, and whatever the program prints would go out on the line to the instrument.

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Returns false when one could
// not be opened; the caller should then not open a device.
bool EnsureStandardDescriptors();

// Whether standard output was closed when EnsureStandardDescriptors ran, so that it now leads to
// /dev/null: whatever is printed there reaches nobody.
bool StandardOutputWasClosed();
