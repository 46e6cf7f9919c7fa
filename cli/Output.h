#pragma once
// Where a command's result goes: a command whose result is printed on standard output fails at
// once, before anything is sent or read, when standard output was closed (it leads to /dev/null).

#include "cli/CommandLine.h"

#include <cstdio>

// Whether `c` prints its result on standard output.
bool PrintsResult(const TCliCommand& c);

// Throws Exception (exit 1) when `c` prints its result on `out`, and `out` is the process's
// standard output that was closed at start.
void RequireResultReader(const TCliCommand& c, FILE* out);
