// The CSV export of 1,000,000 samples: SaveToCsv (formatting, a temporary file synced and renamed
// over the target) and the program's save of the CSV (SaveRecordingAs, formatting overlapped with
// writing) against the floor, one write() and fsync() of the very same bytes into a new file in
// the same folder, and for comparison a bare fprintf loop; each writes a new file, interleaved.
// Targets: SaveToCsv at most 2x the floor, the program's save at most 1.5x, both with bytes
// identical to the printf format. Usage: bench_csv [folder] (default: a new folder in the current
// directory, so that all contenders write to the same disk).

#include "BenchSupport.h"
#include "files/FileFormats.h"

#include "platform/CancelToken.h"
#include "protocol/CsvWriter.h"
#include "protocol/Progress.h"
#include "protocol/varnik.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t Rows = 1'000'000;
constexpr int Rounds = 11;

std::vector<TFSData> Recording() {
    std::vector<TFSData> records(Rows);
    for (size_t i = 0; i < Rows; ++i) {
        TFSData& s = records[i];
        s.TriggerSource = static_cast<uint8_t>(1u << (i % 7));
        s.ExtRising = static_cast<uint8_t>(i % 256);
        s.ExtFalling = static_cast<uint8_t>((i / 3) % 256);
        const auto second = static_cast<uint8_t>(i / 100 % 60);
        s.Time = {static_cast<uint8_t>((second / 10) << 4 | second % 10),
                  0x30,
                  0x12,
                  0x17,
                  0x05,
                  0x08,
                  static_cast<uint8_t>(i % 100)};
        s.DigitalIn = static_cast<uint8_t>(i * 7 % 256);
        s.AnalogIn = static_cast<float>(5.0 + 4.9 * ((i * 7919) % 10007) / 10007.0 - 2.4);
    }
    return records;
}

// The export as the C library formats it, one snprintf per line.
std::string PrintfBytes(const std::vector<TFSData>& records) {
    std::string text;
    text.reserve(records.size() * 48);
    char line[160];
    for (const TFSData& s : records) {
        const int n = std::snprintf(line, sizeof line, "%s;%d;%d;%d;%d;%5.3f\r\n",
                                    TimeStampToStr(s.Time).c_str(), s.TriggerSource, s.ExtRising,
                                    s.ExtFalling, s.DigitalIn, static_cast<double>(s.AnalogIn));
        text.append(line, static_cast<size_t>(n));
    }
    return text;
}

void Fail(const std::string& what) {
    std::perror(what.c_str());
    std::exit(1);
}

// The floor: the finished bytes in one write() to a new file, made durable.
void WriteAndSync(const std::string& bytes, const std::string& file) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail(file);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            Fail(file);
        done += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0 || close(fd) != 0)
        Fail(file);
}

void BareFprintf(const std::vector<TFSData>& records, const std::string& file) {
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        Fail(file);
    for (const TFSData& s : records)
        std::fprintf(out, "%s;%d;%d;%d;%d;%5.3f\r\n", TimeStampToStr(s.Time).c_str(),
                     s.TriggerSource, s.ExtRising, s.ExtFalling, s.DigitalIn,
                     static_cast<double>(s.AnalogIn));
    if (fsync(fileno(out)) != 0)
        Fail(file);
    std::fclose(out);
}

std::string Read(const std::string& file) {
    std::string text;
    if (FILE* in = std::fopen(file.c_str(), "rb")) {
        char block[1 << 16];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, in)) > 0)
            text.append(block, n);
        std::fclose(in);
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const bool own = argc < 2;
    const fs::path folder = own ? fs::current_path() / "bench_csv.tmp" : fs::path(argv[1]);
    fs::create_directories(folder);
    const std::string ours = (folder / "savetocsv.csv").string();
    const std::string floor = (folder / "write.csv").string();
    const std::string bare = (folder / "fprintf.csv").string();
    const std::string saved = (folder / "saveas.csv").string();
    TNullProgress progress;
    const TCancelToken cancel;

    const std::vector<TFSData> records = Recording();
    const std::string expected = PrintfBytes(records);
    std::printf("CSV export of %zu rows (%.1f MB) into %s, %d interleaved rounds\n", Rows,
                expected.size() / 1e6, folder.c_str(), Rounds);

    // Every contender makes a new file, as SaveToCsv does (a new temporary renamed over the
    // target): the last round's file is removed first, outside the time, so that no contender
    // pays for freeing the 60 MB of the file before it and the others do not.
    const auto fresh = [](const std::string& file, auto write) {
        return [file, write] {
            std::filesystem::remove(file);
            return bench::Time(write);
        };
    };
    const auto seconds = bench::Interleave(
        Rounds, {fresh(floor, [&] { WriteAndSync(expected, floor); }),
                 fresh(ours, [&] { SaveToCsv(records, ours); }),
                 fresh(bare, [&] { BareFprintf(records, bare); }), fresh(saved, [&] {
                     const TRecordingInfo info;
                     SaveRecordingAs(TFileFormat::Csv, TRecordingRef(info, records), saved,
                                     progress, cancel);
                 })});
    const bool same = Read(ours) == expected && Read(saved) == expected;

    const auto ratio = bench::Stats(bench::Ratios(seconds[1], seconds[0]));
    bench::Info("CSV 1 M rows: write()+fsync of the bytes to a new file",
                bench::Stats(bench::Milliseconds(seconds[0])), "%.1f", "ms");
    bench::Info("CSV 1 M rows: SaveToCsv", bench::Stats(bench::Milliseconds(seconds[1])), "%.1f",
                "ms");
    bench::Info("CSV 1 M rows: fprintf loop + fsync", bench::Stats(bench::Milliseconds(seconds[2])),
                "%.1f", "ms");
    bench::Row("CSV 1 M rows: SaveToCsv / write()+fsync to a new file", ratio, "%.2f", "x",
               "<= 2.00", ratio.Median <= 2.0);
    const auto saveAs = bench::Stats(bench::Ratios(seconds[3], seconds[0]));
    bench::Info("CSV 1 M rows: the program's save (SaveRecordingAs)",
                bench::Stats(bench::Milliseconds(seconds[3])), "%.1f", "ms");
    bench::Row("CSV 1 M rows: the program's save / write()+fsync to a new file", saveAs, "%.2f",
               "x", "<= 1.50", saveAs.Median <= 1.5);
    bench::Row("CSV bytes identical to the printf format", same ? "yes" : "no", "yes", same);

    if (own)
        fs::remove_all(folder);
    return same ? 0 : 1;
}
