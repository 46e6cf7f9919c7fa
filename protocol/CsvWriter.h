#pragma once
// The CSV export: one line "%s;%d;%d;%d;%d;%5.3f" per sample, in stored order, each ending in
// CR LF on every platform (the file is a Windows text file), with the point as the decimal
// separator whatever the locale. The file is written beside the target and renamed over it only
// when complete, so a failure leaves an existing file whole.

#include "platform/AtomicFile.h"
#include "protocol/Records.h"

#include <cstddef>
#include <cstdio>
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

// SaveToCsv in two steps, for a caller that wants a target that cannot be written refused before
// it fetches the samples: the constructor throws what SaveToCsv throws when the file cannot be
// created, Save what it throws when writing fails. Dropped unsaved, it leaves the target as it was.
class TCsvFile {
public:
    explicit TCsvFile(const std::string& fileName);
    void Save(const std::vector<TFSData>& records);

    // Save in pieces, for a caller that writes the samples while they arrive: Write as often as
    // wanted (a failure is reported by Commit), then Commit once.
    void Write(const TFSData* records, size_t count);
    void Commit();

private:
    TAtomicFile File;
    std::vector<char> Block; // lines not yet handed to the file
    size_t Used = 0;
    bool Failed = false;
};

// The lines to an open stream, such as standard output; false when a write failed (errno tells).
bool WriteCsv(const std::vector<TFSData>& records, FILE* stream);

extern const char* const CsvCreateError;
extern const char* const CsvWriteError;
