/*
 * Joins the separate readers and writers behind one table of formats. Saving picks the writer by
 * the format the caller names. Opening goes by the file's first bytes and uses the extension only
 * to refuse a recording and a name that contradict each other. The readers fill a
 * TRecordingBuilder, which the overloads taking a file name finish into a recording. The captions
 * for the windows are also put together here.
 */
#include "files/FileFormats.h"

#include "files/ByteSource.h"
#include "files/CsvLines.h"
#include "files/CsvReader.h"
#include "files/Exports.h"
#include "files/OutputFile.h"
#include "files/RecordingFile.h"
#include "files/SaveWatch.h"
#include "model/RecordingBuilder.h"

#include "platform/Exception.h"
#include "protocol/CsvWriter.h"
#include "protocol/varnik.h"

#include <algorithm>
#include <cctype>
#include <cstring>

const std::vector<TFileFormatInfo>& FileFormats() {
    // Built at the first call and kept for the life of the program, so references into it stay
    // valid. The order carries meaning: the first entry is the fallback of FileFormatInfo, and it
    // must stand before the other .csv entry for FileFormatByExtension to choose it.
    static const std::vector<TFileFormatInfo> formats = {
        {TFileFormat::Csv, "csv", "csv", "Textový soubor oddělený středníky (*.csv)"},
        {TFileFormat::ExcelCsv, "excel", "csv", "CSV pro Excel (*.csv)"},
        {TFileFormat::Xlsx, "xlsx", "xlsx", "Sešit Excelu (*.xlsx)"},
        {TFileFormat::Vcd, "vcd", "vcd", "Průběhy pro prohlížeč logických signálů (*.vcd)"},
        {TFileFormat::Recording, "rec", "vrec", "Záznam Varnik s kontrolním součtem (*.vrec)"},
    };
    return formats;
}

const TFileFormatInfo& FileFormatInfo(TFileFormat format) {
    for (const TFileFormatInfo& info : FileFormats())
        if (info.Format == format)
            return info;
    // A value that is not in the table gets the first entry, so the caller has a valid reference
    // in any case.
    return FileFormats().front();
}

// The comparison is exact, so "CSV" does not match "csv". `format` is left untouched when nothing
// matches.
bool FileFormatByName(const std::string& name, TFileFormat& format) {
    for (const TFileFormatInfo& info : FileFormats()) {
        if (name == info.Name) {
            format = info.Format;
            return true;
        }
    }
    return false;
}

bool FileFormatByExtension(const std::string& fileName, TFileFormat& format) {
    // Looks for the last point or separator together. In "data.old/zaznam" that is the slash, so
    // the point in the directory's name is not taken for an extension.
    const size_t dot = fileName.find_last_of("./\\");
    if (dot == std::string::npos || fileName[dot] != '.')
        return false;
    // For "zaznam.CSV" this gives "csv" after lowering. A name that ends in a point gives an empty
    // text, which matches no entry.
    std::string extension = fileName.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const TFileFormatInfo& info : FileFormats()) { // the first of two with .csv wins
        if (extension == info.Extension) {
            format = info.Format;
            return true;
        }
    }
    return false;
}

namespace {

// The program's CSV, the same bytes as SaveToCsv, through the writer that names the path.
void SaveCsv(const std::vector<TFSData>& records, const std::string& fileName, IProgress& progress,
             const TCancelToken& cancel) {
    TOutputFile file(fileName);
    TSaveWatch watch(progress, cancel, records.size());
    PutCsvLines(records, file, watch);
    // The last look at the cancel while the target is still untouched; after Commit the new file
    // is in place.
    watch.Look(records.size());
    file.Commit();
}

} // namespace

void SaveRecordingAs(TFileFormat format, TRecordingRef recording, const std::string& fileName,
                     IProgress& progress, const TCancelToken& cancel) {
    switch (format) {
    case TFileFormat::Csv:
        // This format holds samples alone, so the recording's Info is not passed on; the other
        // writers take the whole reference.
        SaveCsv(recording.Records, fileName, progress, cancel);
        break;
    case TFileFormat::ExcelCsv:
        SaveExcelCsv(recording, fileName, progress, cancel);
        break;
    case TFileFormat::Xlsx:
        SaveXlsx(recording, fileName, progress, cancel);
        break;
    case TFileFormat::Vcd:
        SaveVcd(recording, fileName, progress, cancel);
        break;
    case TFileFormat::Recording:
        SaveRecordingFile(recording, fileName, progress, cancel);
        break;
    }
}

namespace {

// What the first bytes say a file is.
enum class TContent { Empty, Recording, Workbook, Dump, ExcelCsv, Other };

// Peeks, so the reader chosen afterwards still finds these bytes at the start of the source.
TContent ContentOf(TByteSource& source) {
    uint8_t head[16] = {};
    const size_t size = source.Peek(head, sizeof head);
    // The size is compared first, so that a file shorter than the mark cannot match through the
    // zeros left in `head`.
    const auto starts = [&](const char* text, size_t length) {
        return size >= length && std::memcmp(head, text, length) == 0;
    };
    if (size == 0)
        return TContent::Empty;
    if (LooksLikeRecordingFile(head, size))
        return TContent::Recording;
    if (starts("PK\x03\x04", 4))
        return TContent::Workbook;
    if (starts("$date", 5) || starts("$version", 8) || starts("$comment", 8) ||
        starts("$timescale", 10))
        return TContent::Dump;
    // Eight bytes: the three of the byte-order mark and "Time;", the start of the header line that
    // SaveExcelCsv writes.
    if (starts("\xEF\xBB\xBFTime;", 8))
        return TContent::ExcelCsv;
    return TContent::Other;
}

// Windows-1250 text in escapes. A literal is broken off where the next letter is also a
// hexadecimal digit, as in "\xE1" "d", since the escape would otherwise swallow it.
const char* const KindsWeRead =
    "Otev\xF8\xEDt lze z\xE1znam Varnik (*.vrec) a CSV, kter\xE9 program "
    "ukl\xE1"
    "d\xE1 (*.csv).";

// Does not return, which is why the cases that call it in OpenRecording need no break.
[[noreturn]] void NotOurKind(const char* what) {
    throw Exception(std::string("Soubor je ") + what +
                    "; takov\xE9 soubory program neotv\xEDr\xE1.\n" + KindsWeRead);
}

} // namespace

void OpenRecording(const std::string& fileName, IProgress& progress, const TCancelToken& cancel,
                   TRecordingData& recording) {
    // Emptied before anything can throw, so a failure leaves no samples of an earlier recording
    // behind.
    recording = TRecordingData();
    TRecording read = OpenRecordingFile(fileName, progress, cancel);
    recording.Info = std::move(read.Info);
    recording.Records = std::move(read).TakeRecords();
}

TRecording OpenRecordingFile(const std::string& fileName, IProgress& progress,
                             const TCancelToken& cancel) {
    TFileSource source(fileName);
    TRecordingBuilder builder;
    OpenRecording(source, progress, cancel, builder);
    // Reached only when the whole source was read without an exception; a partly filled builder is
    // dropped unfinished.
    return builder.Finish();
}

void OpenRecording(TByteSource& source, IProgress& progress, const TCancelToken& cancel,
                   TRecordingBuilder& builder) {
    const TContent content = ContentOf(source);
    TFileFormat named{};
    // `named` means something only when `hasKind` is true; a file without a known extension is
    // judged by its content alone.
    const bool hasKind = FileFormatByExtension(source.Name(), named);
    switch (content) {
    case TContent::Empty:
        throw Exception("Soubor je pr\xE1zdn\xFD (0 B): nen\xED v n\xECm \x9E\xE1"
                        "dn\xFD z\xE1znam.");
    case TContent::Workbook:
        NotOurKind("se\x9Ait Excelu (XLSX)");
    case TContent::Dump:
        NotOurKind("z\xE1znam pr\xF9"
                   "b\xECh\xF9 pro prohl\xED\x9E"
                   "e\xE8 logick\xFD"
                   "ch sign\xE1l\xF9 (VCD)");
    case TContent::ExcelCsv:
        NotOurKind("CSV pro Excel");
    case TContent::Recording:
        // A recording called "a.csv" is refused with advice to rename it, while one called "a.dat"
        // opens, because that extension names no format.
        if (hasKind && named != TFileFormat::Recording)
            throw Exception("Soubor m\xE1 p\xF8\xEDponu ." +
                            std::string(FileFormatInfo(named).Extension) +
                            ", ale je to z\xE1znam Varnik: p\xF8"
                            "ejmenujte jej na *.vrec.");
        ReadRecordingFile(source, progress, cancel, builder);
        return;
    case TContent::Other:
        // The reverse case: the name promises a recording but the opening bytes are missing.
        // Without this check the CSV reader would complain about a line, which would not tell the
        // user what is wrong.
        if (hasKind && named == TFileFormat::Recording)
            throw Exception(std::string("Soubor m\xE1 p\xF8\xEDponu .vrec, ale nen\xED z\xE1znam "
                                        "Varnik (chyb\xED jeho za\xE8\xE1tek); je p\xF8"
                                        "ejmenovan\xFD nebo po\x9Akozen\xFD.\n") +
                            KindsWeRead);
        break;
    }
    // Content that matched no mark ends here, and the CSV reader decides line by line whether it
    // is the program's own.
    ReadCsvFile(source, progress, cancel, builder);
}

namespace {

std::string WithFirstStamp(std::string caption, const std::vector<TFSData>& records) {
    // front() needs at least one sample, so an empty recording keeps the plain caption.
    if (!records.empty())
        caption += " (" + TimeStampToStr(records.front().Time) + ")";
    return caption;
}

} // namespace

std::string DownloadCaption(uint32_t index, const std::vector<TFSData>& records) {
    return WithFirstStamp("DataSet #" + std::to_string(index), records);
}

std::string IncompleteMark(uint64_t received, uint64_t announced) {
    // Also covers an announced count of 0. With 90 received of 100 announced, the mark ends in "90
    // z 100" and the word for samples.
    if (announced <= received)
        return {};
    return " \u2013 ne\u00FApln\u00FD, " + std::to_string(received) + " z " +
           std::to_string(announced) + " vzork\u016F";
}

std::string OpenedCaption(const std::string& fileName, const std::vector<TFSData>& records) {
    // Both kinds of separator count, and the part after the last one is kept; a bare name is used
    // whole.
    const size_t slash = fileName.find_last_of("/\\");
    return WithFirstStamp(slash == std::string::npos ? fileName : fileName.substr(slash + 1),
                          records);
}
