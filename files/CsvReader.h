#pragma once
// Opens the CSV that the program writes (CsvWriter.h) back into samples, exactly to the
// precision the file holds: every line must be one that the export would write for the sample it
// reads as, so saving the samples again gives the same bytes. Lines may end in CR LF or LF alone.

#include "protocol/Records.h"

#include <cstddef>
#include <string>
#include <vector>

class IProgress;
class TByteSource;
class TRecordingBuilder;
class TCancelToken;

// Refuses the first line that is not in the program's format with an Exception naming its number
// (counted from 1); `records` is then left empty. Throws ECancelled when `cancel` is set.
void ReadCsvFile(const std::string& fileName, IProgress& progress, const TCancelToken& cancel,
                 std::vector<TFSData>& records);
// The same from any source of bytes, into the builder. Room for the samples is reserved as the
// lines show how many the file holds, each time checked against the machine.
void ReadCsvFile(TByteSource& source, IProgress& progress, const TCancelToken& cancel,
                 TRecordingBuilder& builder);

// One line without its line end; false when it is not one the export writes.
bool ParseCsvLine(const char* line, size_t length, TFSData& record);
