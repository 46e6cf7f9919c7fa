// The CSV export of 1,000,000 samples: SaveToCsv (lines built in a buffer, large writes, a
// temporary file synced and renamed over the target) against a bare fprintf loop writing the same
// lines to the same folder. Target: at most 2x the bare loop. Usage: bench_csv [folder]
// (default: a new folder in the current directory, so that both write to the same disk).

#include "protocol/varnik.h"
#include "protocol/CsvWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t Rows = 1'000'000;
constexpr int Rounds = 5;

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

// The export as the C library would write it: one fprintf per line.
void BareFprintf(const std::vector<TFSData>& records, const std::string& file) {
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) {
        std::perror(file.c_str());
        std::exit(1);
    }
    for (const TFSData& s : records)
        std::fprintf(out, "%s;%d;%d;%d;%d;%5.3f\r\n", TimeStampToStr(s.Time).c_str(),
                     s.TriggerSource, s.ExtRising, s.ExtFalling, s.DigitalIn,
                     static_cast<double>(s.AnalogIn));
    std::fclose(out);
}

void BareFprintfSynced(const std::vector<TFSData>& records, const std::string& file) {
    BareFprintf(records, file);
    FILE* out = std::fopen(file.c_str(), "rb+");
    if (out) {
        fsync(fileno(out));
        std::fclose(out);
    }
}

template <class F> double Best(F run) {
    double best = 1e9;
    for (int round = 0; round < Rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const auto stop = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(stop - start).count());
    }
    return best;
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
    const std::string bare = (folder / "fprintf.csv").string();
    const std::string synced = (folder / "fprintf-synced.csv").string();

    const std::vector<TFSData> records = Recording();
    // Alternate the contenders so that neither gets a warmer disk cache.
    double tOurs = 1e9, tBare = 1e9, tSynced = 1e9;
    for (int round = 0; round < 2; ++round) {
        tBare = std::min(tBare, Best([&] { BareFprintf(records, bare); }));
        tOurs = std::min(tOurs, Best([&] { SaveToCsv(records, ours); }));
        tSynced = std::min(tSynced, Best([&] { BareFprintfSynced(records, synced); }));
    }
    const bool same = Read(ours) == Read(bare);
    const auto bytes = fs::file_size(ours);

    std::printf("CSV export of %zu rows (%.1f MB) into %s, best of %d\n", Rows, bytes / 1e6,
                folder.c_str(), 2 * Rounds);
    std::printf("  bare fprintf loop            %8.1f ms\n", tBare * 1e3);
    std::printf("  bare fprintf loop + fsync    %8.1f ms\n", tSynced * 1e3);
    std::printf("  SaveToCsv (synced, renamed)  %8.1f ms\n", tOurs * 1e3);
    std::printf("  ratio SaveToCsv / fprintf    %8.2f   (target <= 2.00) %s\n", tOurs / tBare,
                tOurs / tBare <= 2.0 ? "met" : "MISSED");
    std::printf("  files identical: %s\n", same ? "yes" : "NO");

    if (own)
        fs::remove_all(folder);
    return same ? 0 : 1;
}
