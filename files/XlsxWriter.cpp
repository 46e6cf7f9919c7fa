// The workbook through libxlsxwriter, which writes only to files it names itself: it writes into a
// private scratch folder, removed on every way out, and the workbook is then copied through the
// safe writer, so the target obeys the same rules as every other export. The library formats its
// numbers with the C library's printf, so this needs LC_NUMERIC at "C", which both programs keep.

#include "files/Exports.h"
#include "files/OutputFile.h"
#include "files/SaveWatch.h"

#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/FileRead.h"
#include "platform/SystemError.h"
#include "protocol/CsvWriter.h"
#include "protocol/varnik.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>
#include <xlsxwriter.h>

namespace {

// Ends a workbook that is dropped unclosed (a cancel, a failure): freed without writing it. The
// library's free leaves the sheets' row files open, which would keep them (and the scratch
// folder) where a file that is open cannot be removed, and their descriptors taken.
struct TBookGuard {
    lxw_workbook* Book;
    ~TBookGuard() {
        if (!Book)
            return;
        lxw_worksheet* sheet = nullptr;
        LXW_FOREACH_WORKSHEET(sheet, Book) {
            if (sheet->optimize_tmpfile) {
                std::fclose(sheet->optimize_tmpfile);
                sheet->optimize_tmpfile = nullptr;
            }
        }
        lxw_workbook_free(Book);
    }
};

// The workbook's creation date: the download's time where it is known, else the first sample's,
// so that the same recording always gives the same bytes (the library dates its zip members
// 1980 anyway). Read as UTC, whatever the zone, for the same reason.
time_t CreationTime(TRecordingRef recording) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    TDateTime date = 0;
    int64_t seconds = 0; // since 1 January 2000
    if (std::sscanf(recording.Info.Downloaded.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &year, &month,
                    &day, &hour, &minute, &second) == 6 &&
        TryEncodeDate(year, month, day, date) && hour < 24 && minute < 60 && second < 60) {
        seconds = (static_cast<int64_t>(date) - 36526) * 86400 + (hour * 60 + minute) * 60 + second;
    } else if (int64_t hundredths = 0;
               !recording.Records.empty() &&
               StampHundredths(recording.Records.front().Time, hundredths)) {
        seconds = hundredths / 100;
    }
    return static_cast<time_t>(946684800 + seconds); // 2000-01-01T00:00:00Z
}

[[noreturn]] void Failed(lxw_error error) {
    throw Exception(std::string(CsvWriteError) + "\n" + lxw_strerror(error));
}

} // namespace

void SaveXlsx(TRecordingRef recording, const std::string& fileName, IProgress& progress,
              const TCancelToken& cancel) {
    TOutputFile file(fileName); // refuses a target that cannot be written before anything else
    TSaveWatch watch(progress, cancel, recording.Records.size());
    // Declared before the workbook, so that it goes after it: the library's files are closed
    // before their folder is removed.
    TScratchFolder scratch = [] {
        try {
            return TScratchFolder(CsvWriteError);
        } catch (const EFileError& error) {
            throw Exception(TOutputFile::Message(CsvWriteError, "TMPDIR", error.SystemError));
        }
    }();
    const std::string bookName = scratch.File("book.xlsx");
    std::string folder = scratch.Path();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    options.tmpdir = folder.data();
    TBookGuard guard{workbook_new_opt(bookName.c_str(), &options)};
    lxw_workbook* book = guard.Book;
    if (!book)
        Failed(LXW_ERROR_CREATING_XLSX_FILE);
    std::string title = recording.Info.Caption;
    lxw_doc_properties properties{};
    properties.title = title.data();
    properties.created = CreationTime(recording);
    workbook_set_properties(book, &properties);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* time = workbook_add_format(book);
    format_set_num_format(time, "yyyy-mm-dd hh:mm:ss.00");

    const std::vector<TFSData>& records = recording.Records;
    const size_t perSheet = XlsxRowsPerSheet - 1; // below the header
    const size_t sheets = records.empty() ? 1 : (records.size() + perSheet - 1) / perSheet;
    size_t at = 0;
    for (size_t s = 0; s < sheets; ++s) {
        const std::string name = s == 0 ? "Data" : "Data " + std::to_string(s + 1);
        lxw_worksheet* sheet = workbook_add_worksheet(book, name.c_str());
        if (!sheet)
            Failed(LXW_ERROR_MEMORY_MALLOC_FAILED);
        worksheet_set_column(sheet, 0, 0, 22, nullptr);
        worksheet_set_column(sheet, 1, 4, 11, nullptr);
        int column = 0;
        for (const char* caption : {"Time", "Trigger", "Ext Rising", "Ext Falling", "DIN", "AIN"})
            worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(column++), caption, bold);
        const size_t end = std::min(records.size(), at + perSheet);
        for (lxw_row_t row = 1; at < end; ++at, ++row) {
            watch.At(at);
            const TFSData& r = records[at];
            int64_t hundredths = 0;
            if (StampHundredths(r.Time, hundredths)) {
                // A date-time cell counts days from 30 December 1899, as TDateTime does; 36526 is
                // 1 January 2000.
                worksheet_write_number(sheet, row, 0,
                                       36526.0 + static_cast<double>(hundredths) / 8640000.0, time);
            } else {
                worksheet_write_string(sheet, row, 0, TimeStampToStr(r.Time).c_str(), nullptr);
            }
            worksheet_write_number(sheet, row, 1, r.TriggerSource, nullptr);
            worksheet_write_number(sheet, row, 2, r.ExtRising, nullptr);
            worksheet_write_number(sheet, row, 3, r.ExtFalling, nullptr);
            worksheet_write_number(sheet, row, 4, r.DigitalIn, nullptr);
            if (std::isfinite(r.AnalogIn)) {
                worksheet_write_number(sheet, row, 5, r.AnalogIn, nullptr);
            } else {
                // A workbook has no number for these; the text says what the instrument sent.
                char text[8];
                *std::to_chars(text, text + sizeof text - 1, r.AnalogIn).ptr = '\0';
                worksheet_write_string(sheet, row, 5, text, nullptr);
            }
        }
    }
    watch.Look(records.size());
    guard.Book = nullptr; // closing frees it, whatever it returns
    if (const lxw_error error = workbook_close(book); error != LXW_NO_ERROR)
        Failed(error);

    TInputFile written(bookName, CsvWriteError);
    std::vector<char> buffer(1 << 20);
    while (const size_t n = written.Read(buffer.data(), buffer.size(), CsvWriteError)) {
        watch.At(records.size()); // a cancel during the zip still keeps the old file
        file.Put(buffer.data(), n);
    }
    watch.Look(records.size());
    file.Commit();
}
