#include "files/FileFormats.h"

#include "files/CsvReader.h"
#include "files/Exports.h"
#include "files/OutputFile.h"
#include "files/RecordingFile.h"
#include "files/SaveWatch.h"

#include "protocol/CsvWriter.h"
#include "protocol/varnik.h"

#include <algorithm>
#include <cctype>

const std::vector<TFileFormatInfo>& FileFormats() {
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
    return FileFormats().front();
}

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
    const size_t dot = fileName.find_last_of("./\\");
    if (dot == std::string::npos || fileName[dot] != '.')
        return false;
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
    for (size_t i = 0; i < records.size(); ++i) {
        watch.At(i);
        file.Advance(FormatCsvLine(records[i], file.Reserve()));
    }
    watch.Look(records.size());
    file.Commit();
}

} // namespace

void SaveRecordingAs(TFileFormat format, TRecordingRef recording, const std::string& fileName,
                     IProgress& progress, const TCancelToken& cancel) {
    switch (format) {
    case TFileFormat::Csv:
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

void OpenRecording(const std::string& fileName, IProgress& progress, const TCancelToken& cancel,
                   TRecordingData& recording) {
    recording = TRecordingData();
    if (IsRecordingFile(fileName)) {
        ReadRecordingFile(fileName, progress, cancel, recording);
    } else {
        ReadCsvFile(fileName, progress, cancel, recording.Records);
    }
}

namespace {

std::string WithFirstStamp(std::string caption, const std::vector<TFSData>& records) {
    if (!records.empty())
        caption += " (" + TimeStampToStr(records.front().Time) + ")";
    return caption;
}

} // namespace

std::string DownloadCaption(uint32_t index, const std::vector<TFSData>& records) {
    return WithFirstStamp("DataSet #" + std::to_string(index), records);
}

std::string OpenedCaption(const std::string& fileName, const std::vector<TFSData>& records) {
    const size_t slash = fileName.find_last_of("/\\");
    return WithFirstStamp(slash == std::string::npos ? fileName : fileName.substr(slash + 1),
                          records);
}
