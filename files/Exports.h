#pragma once
// The exports besides the program's own CSV (CsvWriter.h) and the recording file: for Excel, as a
// text file and as a workbook, and for logic viewers. All go through the safe writer with the CSV
// export's refusal and messages, and all watch a cancel token (SaveWatch.h): a cancelled save
// leaves the target as it was.

#include "files/Recording.h"
#include "model/StampTime.h"

#include <cstddef>
#include <cstdint>
#include <string>

class IProgress;
class TCancelToken;

// "CSV pro Excel": UTF-8 with a byte-order mark, a header line, semicolons, decimal commas, the
// time as "2008-12-31 23:59:58,07" (which Excel takes for a date and time) and AIN to the digits
// that give back the same float; CR LF line ends.
void SaveExcelCsv(TRecordingRef recording, const std::string& fileName, IProgress& progress,
                  const TCancelToken& cancel);

// An Excel workbook: a header row, the time as a date-time cell, the bit sets as numbers and AIN
// as the float's exact value. Past Excel's 1,048,576 rows it goes on in further sheets ("Data",
// "Data 2", ...), each with its header.
constexpr uint32_t XlsxRowsPerSheet = 1048576;
void SaveXlsx(TRecordingRef recording, const std::string& fileName, IProgress& progress,
              const TCancelToken& cancel);

// A Value Change Dump (IEEE 1364) of DI0 to DI7 and AIN, at 10 ms resolution from the first
// sample. A sample dated before the one before it (or with a time stamp that is no time) keeps its
// predecessor's time, since a dump's time only goes forward.
void SaveVcd(TRecordingRef recording, const std::string& fileName, IProgress& progress,
             const TCancelToken& cancel);
