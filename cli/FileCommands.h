#pragma once
// varnik-cli's recording files: convert and verify, which need no instrument, and the formats
// that download writes besides the program's CSV.

#include "files/FileFormats.h"

#include "protocol/CsvWriter.h"
#include "protocol/Records.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TCliCommand;
class TCancelToken;

// --format's value; EUsage for a name that is none.
TFileFormat ParseFileFormat(const std::string& name);

// "convert IN OUT" (with --json, what it wrote to `out`) and "verify FILE" (which prints what the
// file holds to `out`); the exit code.
// Both watch `cancel`, the run's one token: an interrupt leaves the target as it was.
int RunConvert(const TCliCommand& c, FILE* out, const TCancelToken& cancel);
int RunVerify(const TCliCommand& c, FILE* out, const TCancelToken& cancel);

// What a download knows of where its samples came from, as the program's window keeps it.
TRecordingInfo DownloadInfo(uint32_t index, const std::vector<TFSData>& records,
                            const std::string& port, int baudRate);

// Refuses a target that cannot be written (Exception "Soubor nelze vytvořit"), before anything is
// fetched; the target stays as it was.
void CheckWritable(const std::string& fileName);
// The program's CSV opened for a download that streams into it, refused the same way.
std::unique_ptr<TCsvFile> OpenCsvFile(const std::string& fileName);

// A name from RecordingFileName with the format's extension in place of ".csv".
std::string WithExtension(const std::string& csvName, TFileFormat format);
