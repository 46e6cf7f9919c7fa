#include "files/FileFormats.h"

#include "files/CsvReader.h"
#include "files/Exports.h"
#include "files/RecordingFile.h"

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

void SaveRecordingAs(TFileFormat format, TRecordingRef recording, const std::string& fileName) {
    switch (format) {
    case TFileFormat::Csv:
        SaveToCsv(recording.Records, fileName);
        break;
    case TFileFormat::ExcelCsv:
        SaveExcelCsv(recording, fileName);
        break;
    case TFileFormat::Xlsx:
        SaveXlsx(recording, fileName);
        break;
    case TFileFormat::Vcd:
        SaveVcd(recording, fileName);
        break;
    case TFileFormat::Recording:
        SaveRecordingFile(recording, fileName);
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
