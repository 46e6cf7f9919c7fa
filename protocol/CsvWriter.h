#pragma once
// The CSV export: one line "%s;%d;%d;%d;%d;%5.3f" per sample, in stored order, each ending in
// CR LF on every platform (the file is a Windows text file), with the point as the decimal
// separator whatever the locale. The file is written beside the target and renamed over it only
// when complete, so a failure leaves an existing file whole.

#include "protocol/Records.h"

#include <cstddef>
#include <string>
#include <vector>

// Enough for the longest line: a time stamp of 23 characters, four bytes, a float of up to 39
// digits before the point, the separators and CR LF.
constexpr size_t CsvLineMax = 128;

// Writes one line, CR LF included, into `line` (CsvLineMax bytes); returns its length.
size_t FormatCsvLine(const TFSData& record, char* line);

// Throws Exception "Soubor nelze vytvořit" when the file cannot be created, and
// "Soubor nelze zapsat" and the system's reason on the next line when writing, closing or
// replacing it fails (Windows-1250 texts).
void SaveToCsv(const std::vector<TFSData>& records, const std::string& fileName);

extern const char* const CsvCreateError;
extern const char* const CsvWriteError;
