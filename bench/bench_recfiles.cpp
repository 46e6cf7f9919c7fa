// Recording files, 10,000,000 samples: opening the program's CSV and the recording file, side by
// side with pandas' read_csv of the same CSV (targets: CSV at most 2 s, recording file at most
// 0.5 s, and at most 1.3x reading the file and taking its SHA-256 alone); peak memory while
// opening, against the samples (at most 1.1x); and writing a workbook of 1,000,000 rows against
// libxlsxwriter's own minimal loop of the same cells (at most 1.2x). The files go into the current
// folder. Usage: bench_recfiles

#include "BenchSupport.h"
#include "files/CsvReader.h"
#include "files/Exports.h"
#include "files/FileFormats.h"
#include "files/RecordingFile.h"
#include "files/Sha256.h"

#include "platform/CancelToken.h"
#include "platform/FileRead.h"
#include "protocol/CsvWriter.h"
#include "protocol/Progress.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xlsxwriter.h>

namespace {
// The writers' progress and cancel, where nothing watches or cancels.
TNullProgress NoProgress;
const TCancelToken NoCancel;
} // namespace

namespace {

constexpr size_t OpenRows = 10'000'000;
constexpr size_t XlsxRows = 1'000'000;
constexpr int Rounds = 5;

std::vector<TFSData> Recording(size_t rows) {
    std::vector<TFSData> records(rows);
    for (size_t i = 0; i < rows; ++i) {
        TFSData& s = records[i];
        s.TriggerSource = static_cast<uint8_t>(1u << (i % 7));
        s.ExtRising = static_cast<uint8_t>(i % 256);
        s.ExtFalling = static_cast<uint8_t>((i / 3) % 256);
        const size_t seconds = i / 100;
        const auto bcd = [](size_t v) { return static_cast<uint8_t>((v / 10) << 4 | v % 10); };
        s.Time = {bcd(seconds % 60),
                  bcd(seconds / 60 % 60),
                  bcd(seconds / 3600 % 24),
                  bcd(1 + seconds / 86400 % 28),
                  0x05,
                  0x08,
                  static_cast<uint8_t>(i % 100)};
        s.DigitalIn = static_cast<uint8_t>(i * 7 % 256);
        s.AnalogIn = static_cast<float>(5.0 + 4.9 * ((i * 7919) % 10007) / 10007.0 - 2.4);
    }
    return records;
}

bool OpenCsv(const std::string& file, size_t expected) {
    TNullProgress progress;
    TCancelToken cancel;
    std::vector<TFSData> records;
    ReadCsvFile(file, progress, cancel, records);
    return records.size() == expected;
}

bool OpenRecording(const std::string& file, size_t expected) {
    TNullProgress progress;
    TCancelToken cancel;
    // As the program opens it: built with its chart index and statistics.
    return OpenRecordingFile(file, progress, cancel).Count() == expected;
}

// The floor of opening a recording file: reading its bytes and hashing them, nothing else.
bool HashAlone(const std::string& file) {
    TInputFile input(file, "open");
    std::vector<uint8_t> piece(1 << 20);
    TSha256 hash;
    uint64_t total = 0;
    while (const size_t n = input.Read(piece.data(), piece.size(), "read")) {
        hash.Update(piece.data(), n);
        total += n;
    }
    volatile uint8_t first = hash.Final()[0];
    (void)first;
    return total == input.Size();
}

// pandas' own time for read_csv, from a fresh interpreter; negative when pandas is missing.
double PandasSeconds(const std::string& file) {
    const std::string command = std::string("/usr/bin/python3 ") + VARNIK_BENCH_PYTHON_DIR +
                                "/read_csv_pandas.py '" + file + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    unsigned long long rows = 0;
    double seconds = -1;
    if (std::fscanf(pipe, "%llu %lf", &rows, &seconds) != 2 || rows != OpenRows)
        seconds = -1;
    pclose(pipe);
    return seconds;
}

// The peak resident memory that opening adds, over the samples it yields: a child that opens
// against one that does not, both forked from the same state.
double PeakOverSamples(bool (*open)(const std::string&, size_t), const std::string& file) {
    auto child = [&](bool opening) -> long {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(!opening || open(file, OpenRows) ? 0 : 1);
        int status = 0;
        rusage usage{};
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            return -1;
        return usage.ru_maxrss;
    };
    const long without = child(false), with = child(true);
    if (without < 0 || with < 0)
        return 1e9;
    return (with - without) * 1024.0 / static_cast<double>(OpenRows * sizeof(TFSData));
}

// libxlsxwriter's minimal loop: the same cells, the same formats, constant memory.
void MinimalXlsx(const std::vector<TFSData>& records, const std::string& file) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
    lxw_format* time = workbook_add_format(book);
    format_set_num_format(time, "yyyy-mm-dd hh:mm:ss.00");
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Data");
    int column = 0;
    for (const char* caption : {"Time", "Trigger", "Ext Rising", "Ext Falling", "DIN", "AIN"})
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(column++), caption, nullptr);
    lxw_row_t row = 1;
    for (const TFSData& r : records) {
        worksheet_write_number(sheet, row, 0, 39000.0 + row / 8640000.0, time);
        worksheet_write_number(sheet, row, 1, r.TriggerSource, nullptr);
        worksheet_write_number(sheet, row, 2, r.ExtRising, nullptr);
        worksheet_write_number(sheet, row, 3, r.ExtFalling, nullptr);
        worksheet_write_number(sheet, row, 4, r.DigitalIn, nullptr);
        worksheet_write_number(sheet, row, 5, r.AnalogIn, nullptr);
        ++row;
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        std::exit(1);
}

} // namespace

int main() {
    const std::string folder = "bench-recfiles";
    std::filesystem::create_directories(folder);
    const std::string csv = folder + "/ten-million.csv", rec = folder + "/ten-million.vrec";
    {
        TRecordingData recording;
        recording.Records = Recording(OpenRows);
        recording.Info.Caption = "DataSet #0";
        SaveToCsv(recording.Records, csv);
        SaveRecordingFile(recording, rec, NoProgress, NoCancel);
    }
    std::printf("files: %s (%ju bytes), %s (%ju bytes)\n", csv.c_str(),
                static_cast<uintmax_t>(std::filesystem::file_size(csv)), rec.c_str(),
                static_cast<uintmax_t>(std::filesystem::file_size(rec)));

    // Memory first, while this process is small.
    std::vector<double> csvPeaks, recPeaks;
    for (int round = 0; round < 3; ++round) {
        csvPeaks.push_back(PeakOverSamples(OpenCsv, csv));
        recPeaks.push_back(PeakOverSamples(OpenRecording, rec));
    }
    const bench::TStats csvPeak = bench::Stats(csvPeaks), recPeak = bench::Stats(recPeaks);
    bench::Row("open memory / samples, 10 M-line CSV: peak (kernel high-water)", csvPeak, "%.3f",
               "x", "<= 1.10", csvPeak.Median <= 1.10);
    bench::Row("open memory / samples, 10 M-sample recording file: peak (kernel high-water)",
               recPeak, "%.3f", "x", "<= 1.10", recPeak.Median <= 1.10);

    bool correct = true;
    bool havePandas = true;
    const auto seconds =
        bench::Interleave(Rounds, {bench::Timed([&] { correct &= OpenCsv(csv, OpenRows); }),
                                   bench::Timed([&] { correct &= OpenRecording(rec, OpenRows); }),
                                   [&] {
                                       const double s = PandasSeconds(csv);
                                       havePandas &= s >= 0;
                                       return s;
                                   },
                                   bench::Timed([&] { correct &= HashAlone(rec); })});
    const bench::TStats openCsv = bench::Stats(seconds[0]), openRec = bench::Stats(seconds[1]);
    bench::Row("open the 10 M-line CSV", openCsv, "%.3f", "s", "<= 2 s", openCsv.Median <= 2.0);
    bench::Row("open the 10 M-sample recording file (SHA-256 checked)", openRec, "%.3f", "s",
               "<= 0.5 s", openRec.Median <= 0.5);
    bench::Info("read the recording file and take its SHA-256 alone", bench::Stats(seconds[3]),
                "%.3f", "s");
    const bench::TStats overHash = bench::Stats(bench::Ratios(seconds[1], seconds[3]));
    bench::Row("open the recording file / its read and SHA-256 alone", overHash, "%.2f", "x",
               "<= 1.30", overHash.Median <= 1.3);
    if (havePandas) {
        bench::Info("pandas read_csv of the same 10 M-line CSV", bench::Stats(seconds[2]), "%.3f",
                    "s");
        bench::Info("open the CSV / pandas read_csv",
                    bench::Stats(bench::Ratios(seconds[0], seconds[2])), "%.2f", "x");
    } else {
        std::printf("pandas is not installed (python3-pandas): no comparison\n");
    }
    bench::Row("opened samples as written", correct ? "all" : "NOT ALL", "all", correct);

    const std::vector<TFSData> rows = Recording(XlsxRows);
    TRecordingData xlsx;
    xlsx.Records = rows;
    const auto written = bench::Interleave(
        Rounds, {bench::Timed([&] { SaveXlsx(xlsx, folder + "/ours.xlsx", NoProgress, NoCancel); }),
                 bench::Timed([&] { MinimalXlsx(rows, folder + "/minimal.xlsx"); })});
    const bench::TStats ours = bench::Stats(written[0]);
    const bench::TStats ratio = bench::Stats(bench::Ratios(written[0], written[1]));
    bench::Info("XLSX of 1 M rows through the safe writer", ours, "%.3f", "s");
    bench::Info("libxlsxwriter's minimal loop, 1 M rows", bench::Stats(written[1]), "%.3f", "s");
    bench::Row("XLSX of 1 M rows / the library's minimal loop", ratio, "%.3f", "x", "<= 1.20",
               ratio.Median <= 1.2);
    std::filesystem::remove_all(folder);
    return 0;
}
