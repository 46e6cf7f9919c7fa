#pragma once
// The formats a recording is saved in and opened from, for "Uložit jako", "Otevřít" and
// varnik-cli.

#include "files/Recording.h"

#include <string>
#include <vector>

class IProgress;
class TByteSource;
class TRecordingBuilder;
class TCancelToken;

enum class TFileFormat { Csv, ExcelCsv, Xlsx, Vcd, Recording };

struct TFileFormatInfo {
    TFileFormat Format;
    const char* Name;      // varnik-cli's --format
    const char* Extension; // without the point
    const char* Filter;    // the save dialog's entry (UTF-8)
};

// In the save dialog's order; the program's CSV first, the default.
const std::vector<TFileFormatInfo>& FileFormats();
const TFileFormatInfo& FileFormatInfo(TFileFormat format);
// False when no format has that name.
bool FileFormatByName(const std::string& name, TFileFormat& format);
// By the file name's extension (any case); false when it names none. ".csv" is the program's CSV.
bool FileFormatByExtension(const std::string& fileName, TFileFormat& format);

// Throws ECancelled when `cancel` is set meanwhile; the target is then as it was, and no
// temporary or scratch file remains. The bar shows the share of the samples written.
void SaveRecordingAs(TFileFormat format, TRecordingRef recording, const std::string& fileName,
                     IProgress& progress, const TCancelToken& cancel);

// A recording file or the program's CSV, told apart by their first bytes. A CSV brings no
// information with it. On failure `recording` is left empty. Refused with a message that says
// what is wrong: an empty file, a workbook, a dump or a CSV for Excel (with the kinds that open),
// and a file whose content is not what its extension names (.vrec, .csv and the others).
// The recording built as a download builds it: its chart index and statistics are done.
TRecording OpenRecordingFile(const std::string& fileName, IProgress& progress,
                             const TCancelToken& cancel);
// The same from any source into the builder; the source's Name() gives the extension.
void OpenRecording(TByteSource& source, IProgress& progress, const TCancelToken& cancel,
                   TRecordingBuilder& builder);
// For callers that want only the samples and the origin (varnik-cli's convert and verify).
void OpenRecording(const std::string& fileName, IProgress& progress, const TCancelToken& cancel,
                   TRecordingData& recording);

// The caption of a downloaded recording's window: "DataSet #" and its position in the catalog, and
// the first sample's time in parentheses ("DataSet #3 (2008.12.31 23:59:58.07)").
std::string DownloadCaption(uint32_t index, const std::vector<TFSData>& records);

// The caption of a window opened from a file: the file's name, and the first sample's time in
// parentheses as a download's caption has it ("zaznam.vrec (2008.12.31 23:59:58.07)").
std::string OpenedCaption(const std::string& fileName, const std::vector<TFSData>& records);
// What a caption adds when fewer samples came than the instrument announced (UTF-8); empty when
// all came.
std::string IncompleteMark(uint64_t received, uint64_t announced);
