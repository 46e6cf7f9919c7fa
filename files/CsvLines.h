#pragma once
// The program's CSV lines of a recording put into an output file, formatted on two threads: this
// one formats every even run of rows straight into the file's block, a helper every odd run into
// buffers of its own, and the runs reach the file in order. Formatting is what the writer waits
// for; the bytes are those of FormatCsvLine, row by row.

#include "protocol/Records.h"

#include <vector>

class TOutputFile;
class TSaveWatch;

// Looks at `watch` for every row; a cancel thrown there stops the helper before it returns.
void PutCsvLines(const std::vector<TFSData>& records, TOutputFile& file, TSaveWatch& watch);
