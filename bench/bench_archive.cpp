// The archive: a search over an index of 100,000 recordings on SQLite and on a PostgreSQL server
// started for the run (by instrument and time span, by text in the name, the newest hundred);
// what a sync of a card that the archive already holds puts on the line (the simulator's trace);
// and, with pacing on, the share of the line rate that a sync's download reaches, the simulator in
// a child process as in bench_download.

#include "BenchRecording.h"
#include "BenchSupport.h"
#include "archive/ArchiveSync.h"
#include "session/InstrumentSession.h"

#include "protocol/Progress.h"
#include "simulator/Simulator.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Spread evenly, this gives each instrument 100,000 / 40 = 2,500 recordings. It must stay a
// multiple of the batch size in Fill, which writes full batches only.
constexpr int Recordings = 100'000;
constexpr int Instruments = 40;
constexpr int SearchRounds = 15;
// Used for the port and for the computed line time alike. At 10 bits a byte it carries 46,080
// bytes a second.
constexpr uint32_t BaudRate = 460800;
// About 4 s of line time at 10 bits a byte.
constexpr size_t Paced = BaudRate / 10 * 4 / sizeof(TFSData);
constexpr int PacedRounds = 3;

// Pads to two digits, 7 to "07", so that dates and times written as text sort in order of time.
std::string Two(int v) {
    return (v < 10 ? "0" : "") + std::to_string(v);
}

// GCC 12 takes the variant's integer for unset while the vector grows, wrongly.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// 100,000 recordings of 40 instruments over six years, in batches of rows per statement.
void Fill(IIndexDatabase& db) {
    // Each row binds 12 values, so a statement carries 200 * 12 = 2,400 parameters. Both databases
    // limit that number, which matters when the batch grows.
    constexpr int Batch = 200;
    // One transaction around all batches spares a commit, and its sync to disk, for each
    // statement.
    db.Begin();
    for (int at = 0; at < Recordings; at += Batch) {
        std::string files = "INSERT INTO varnik_files (sha256, bytes, samples, stored_at) VALUES ";
        std::string rows = "INSERT INTO varnik_recordings (instrument, card, position, entry, "
                           "port, name, sha256, samples, first_sample, last_sample, downloaded, "
                           "complete) VALUES ";
        std::vector<TSqlValue> fileValues, rowValues;
        fileValues.reserve(Batch);
        rowValues.reserve(Batch * 12);
        for (int i = at; i < at + Batch; ++i) {
            char sha[65];
            // The running number as 64 hex digits stands in for a hash: it has the right length
            // and differs for each recording. 255 gives 62 zeros and "ff".
            std::snprintf(sha, sizeof sha, "%064x", i);
            const std::string instrument = "pec " + Two(i % Instruments);
            const int day = i / Instruments; // one recording a day each
            // Counts in months of 30 days and years of 360: day 1234 is 2020 + 3, month 1 + 41 %
            // 12 = 6 and day 1 + 4, so 2023-06-05.
            const std::string date = std::to_string(2020 + day / 360) + "-" +
                                     Two(1 + day / 30 % 12) + "-" + Two(1 + day % 30);
            const std::string first = date + " " + Two(i % 24) + ":00:00.00";
            const std::string last = date + " " + Two(i % 24) + ":59:59.99";
            // A card holds 500 recordings, then the next card starts again at position 0: day 1234
            // is card 2, position 234.
            const std::string position = std::to_string(day % 500);
            // The sizes before this row's values are added give the number of its first
            // placeholder. The second row of a batch has f = 1 and r = 12, so it takes $2 in one
            // statement and $13 to $24 in the other.
            const size_t f = fileValues.size(), r = rowValues.size();
            files +=
                (i > at ? "," : "") + std::string("($") + std::to_string(f + 1) + ",1000,100,'x')";
            fileValues.push_back(std::string(sha));
            rows += (i > at ? "," : "") + std::string("(");
            // Must match both the column list above and the number of values added below, or the
            // placeholders and values drift apart.
            const size_t columns = 12;
            rowValues.emplace_back(instrument);
            rowValues.emplace_back(int64_t(day / 500));
            rowValues.emplace_back(int64_t(day % 500));
            rowValues.emplace_back(std::string("100,2,0,0,1,0,5,0"));
            rowValues.emplace_back(std::string("/dev/ttyUSB0"));
            rowValues.emplace_back(instrument + " #" + position + " " + first);
            rowValues.emplace_back(std::string(sha));
            rowValues.emplace_back(int64_t(100));
            rowValues.emplace_back(first);
            rowValues.emplace_back(last);
            rowValues.emplace_back(std::string("2027-01-04T05:00:00Z"));
            rowValues.emplace_back(int64_t(1));
            for (size_t k = 0; k < columns; ++k)
                rows += (k ? ",$" : "$") + std::to_string(r + k + 1);
            rows += ")";
        }
        db.Run(files, fileValues);
        db.Run(rows, rowValues);
    }
    db.Run("COMMIT", {});
}
#pragma GCC diagnostic pop

// Times four searches against one index and prints a row for each. `met` can only be turned to
// false here, so an earlier miss is kept.
void SearchRows(const std::string& kind, TArchiveIndex& index, bool& met) {
    // The second filter is in capitals although the names are in small letters, to cover the
    // search without regard to case. Its closing space keeps #420 to #429 from matching #42.
    struct TQuery {
        const char* Figure;
        TArchiveFilter Filter;
    } queries[] = {
        {"an instrument in a month", {"pec 07", "2023-03-01", "2023-03-31", "", -1}},
        {"text in the name, any case", {"", "", "", "PEC 13 #42 ", -1}},
        {"the newest hundred", {"", "", "", "", 100}},
        {"a span of a week, all instruments", {"", "2021-06-01", "2021-06-07", "", -1}},
    };
    // Each run overwrites its own count, so the rows show what the last round found.
    size_t found[4] = {};
    std::vector<std::function<double()>> contenders;
    for (size_t q = 0; q < 4; ++q)
        contenders.push_back(
            bench::Timed([&, q] { found[q] = index.Search(queries[q].Filter).size(); }));
    const auto seconds = bench::Interleave(SearchRounds, contenders);
    for (size_t q = 0; q < 4; ++q) {
        const auto stats = bench::Stats(bench::Milliseconds(seconds[q]));
        // A search that finds nothing counts as missed, however fast it was.
        const bool ok = stats.Median <= 100 && found[q] > 0;
        met = met && ok;
        bench::Row("search of 100,000 on " + kind + ": " + queries[q].Figure + " (" +
                       std::to_string(found[q]) + " found)",
                   stats, "%.1f", "ms", "<= 100", ok);
    }
}

// Runs the start script and returns what it printed, the server's URL, or an empty string when the
// script could not be run or failed.
std::string StartPostgres(const std::string& folder) {
    const std::string command =
        std::string(VARNIK_BENCH_SUPPORT) + "/pg-server.sh start '" + folder + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string url;
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        url += buffer;
    // The exit status is known only after pclose, so the output is dropped here if the script
    // failed after printing.
    if (!pipe || pclose(pipe) != 0)
        return "";
    while (!url.empty() && url.back() == '\n')
        url.pop_back();
    return url;
}

// The folder goes after the stop, since the server works in it. A failed stop is reported but does
// not change the result of the run.
void StopPostgres(const std::string& folder) {
    const std::string command =
        std::string(VARNIK_BENCH_SUPPORT) + "/pg-server.sh stop '" + folder + "' >/dev/null";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "the PostgreSQL server in %s did not stop\n", folder.c_str());
    fs::remove_all(folder);
}

// Watches a sync's progress: the times of the second Start (the recording's download, after the
// catalog) and of the Close that follows it.
class TDownloadWatch : public IProgress {
public:
    void Start(const std::string&, const std::string&, int) override {
        if (++Starts == 2)
            Begin = bench::TClock::now();
    }
    void SetPosition(int) override {}
    void SetRange(int, int) override {}
    void Close() override {
        // The Close that ends the catalog comes while Starts is still 1 and is passed over. Ended
        // keeps the first Close after the second Start from being overwritten by a later one.
        if (Starts == 2 && !Ended) {
            End = bench::TClock::now();
            Ended = true;
        }
    }
    double Seconds() const { return std::chrono::duration<double>(End - Begin).count(); }

private:
    int Starts = 0;
    bool Ended = false;
    bench::TClock::time_point Begin, End;
};

// A paced simulator with one ramp recording, in a child process, until stopped.
class TSimProcess {
public:
    // One pipe brings the simulator's path to the parent; the other carries no data, and its
    // closing tells the child to end.
    TSimProcess() {
        int stop[2], reply[2];
        if (pipe(stop) != 0 || pipe(reply) != 0)
            std::exit(1);
        Child = fork();
        if (Child == 0) {
            // The child must give up its own copy of the write end, or its read below would never
            // see the end of the pipe.
            close(stop[1]);
            close(reply[0]);
            TSimulatorOptions options;
            options.Pacing = true;
            options.RealTime = false;
            TSimulator sim(options);
            sim.Start();
            {
                // The simulator is already running, so the card is changed under its lock, and the
                // path goes out only once the recording is in place.
                auto lock = sim.Lock();
                sim.Instrument().Card = {bench::RampRecording(Paced)};
            }
            const std::string path = sim.SlavePath() + "\n";
            if (write(reply[1], path.data(), path.size()) != static_cast<ssize_t>(path.size()))
                _exit(1);
            char c;
            // Blocks until the parent closes its end, which also happens when the parent dies, so
            // no simulator is left behind.
            while (read(stop[0], &c, 1) > 0) {
            }
            sim.Stop();
            // Leaves without flushing the output buffers copied from the parent, whose text would
            // otherwise appear twice.
            _exit(0);
        }
        close(stop[0]);
        // With the parent's copy closed, the loop below also ends when the child dies before it
        // has answered.
        close(reply[1]);
        Stop = stop[1];
        for (char c; read(reply[0], &c, 1) == 1 && c != '\n';)
            Path += c;
        close(reply[0]);
    }
    ~TSimProcess() {
        // The close must come before the wait: the child ends only when this pipe does, and the
        // wait would otherwise last for ever.
        close(Stop);
        waitpid(Child, nullptr, 0);
    }
    std::string Path;

private:
    pid_t Child = -1;
    int Stop = -1;
};

} // namespace

// Each part runs in a block of its own, so that its databases, sessions and simulators are gone
// before the next part starts and before the work folder is removed. One missed target makes the
// exit code 1.
int main() {
    bool met = true;
    const fs::path work =
        fs::temp_directory_path() / ("varnik-bench-archive-" + std::to_string(getpid()));
    fs::create_directories(work);

    {
        auto db = OpenSqliteIndex((work / "index.sqlite").string());
        // The index object has to come before Fill, which inserts into tables that a newly made
        // file does not have yet.
        TArchiveIndex index(*db);
        const double fill = bench::Time([&] { Fill(*db); });
        std::printf("SQLite: 100,000 recordings entered in %.1f s\n", fill);
        SearchRows("SQLite", index, met);
    }
    {
        const std::string folder = "/tmp/varnik-bench-pg-" + std::to_string(getpid());
        const std::string url = StartPostgres(folder);
        if (url.empty()) {
            bench::Row("PostgreSQL server started", "no", "yes", false);
            met = false;
        } else {
            {
                // This inner block closes the connection before the server is stopped.
                auto db = OpenPostgresIndex(url);
                TArchiveIndex index(*db);
                const double fill = bench::Time([&] { Fill(*db); });
                // Gives the planner statistics on the rows just loaded, so that the searches are
                // not planned on default guesses.
                db->Run("ANALYZE", {});
                std::printf("PostgreSQL: 100,000 recordings entered in %.1f s\n", fill);
                SearchRows("PostgreSQL", index, met);
            }
            StopPostgres(folder);
        }
    }

    {
        // A card of 20 recordings, all archived by a first sync: the second one's wire.
        TSimulatorOptions options;
        options.Pacing = false;
        TSimulator sim(options);
        sim.Start();
        {
            auto lock = sim.Lock();
            // Lengths from 1,000 to 2,900 samples make the 20 recordings differ from one another.
            for (size_t i = 0; i < 20; ++i)
                sim.Instrument().Card.push_back(bench::RampRecording(1000 + 100 * i));
        }
        TInstrumentSession session;
        TPortSettings port;
        port.Name = sim.SlavePath();
        session.Connect(port);
        auto db = OpenSqliteIndex((work / "synced.sqlite").string());
        TArchiveIndex index(*db);
        TArchiveFolder folder((work / "synced").string());
        TSyncOptions sync;
        sync.Instrument = "pec";
        TNullProgress quiet;
        // Fills the archive and is not timed. The trace is cleared after it, so that only the nine
        // repeated syncs are counted.
        SyncInstrument(session, quiet, folder, index, sync, nullptr);
        sim.ClearReceivedLines();
        std::vector<double> seconds;
        for (int round = 0; round < 9; ++round)
            seconds.push_back(
                bench::Time([&] { SyncInstrument(session, quiet, folder, index, sync, nullptr); }));
        session.Query("*IDN?"); // proves that the simulator has read everything before it
        std::vector<std::string> lines = sim.ReceivedLines();
        // Drops the identification query just sent, which is not part of a sync.
        lines.pop_back();
        size_t catalogs = 0, others = 0;
        for (const std::string& line : lines)
            (line == ":DATA:CAT?" ? catalogs : others) += 1;
        // One catalog read for each of the nine rounds and nothing else; the 9 here and in the row
        // below must follow the loop's count.
        const bool ok = catalogs == 9 && others == 0;
        met = met && ok;
        bench::Row("sync of an archived card of 20: commands per sync",
                   std::to_string(catalogs / 9.0).substr(0, 4) + " catalog reads, " +
                       std::to_string(others) + " other commands",
                   "1 catalog read, no download", ok);
        bench::Info("sync of an archived card of 20, unpaced",
                    bench::Stats(bench::Milliseconds(seconds)), "%.1f", "ms");
    }

    {
        TSimProcess sim;
        std::vector<double> shares, wholeShares;
        const std::string command = ":DATA:REC? 0,1\n";
        // The head of a block reply: "#", the number of digits in the length, then the length.
        // 184,000 bytes would give "#6184000".
        const std::string header = "#" +
                                   std::to_string(std::to_string(Paced * sizeof(TFSData)).size()) +
                                   std::to_string(Paced * sizeof(TFSData));
        // Everything that crosses the line for the download: the command, the head, the samples
        // and one closing byte, at 10 bits each.
        const double lineSeconds =
            (command.size() + header.size() + Paced * sizeof(TFSData) + 1) * 10.0 / BaudRate;
        bool whole = true;
        for (int round = 0; round < PacedRounds; ++round) {
            TInstrumentSession session;
            TPortSettings port;
            port.Name = sim.Path;
            port.BaudRate = BaudRate;
            session.Connect(port);
            // A new folder and a new index each round, or the second sync would find the recording
            // held and download nothing.
            const fs::path folder = work / ("paced" + std::to_string(round));
            auto db = OpenSqliteIndex((folder.string() + ".sqlite"));
            TArchiveIndex index(*db);
            TArchiveFolder files(folder.string());
            TSyncOptions sync;
            sync.Instrument = "pec";
            TDownloadWatch watch;
            const double total = bench::Time([&] {
                const TSyncResult r = SyncInstrument(session, watch, files, index, sync, nullptr);
                whole =
                    whole && r.Recordings.size() == 1 && r.Recordings[0].Samples == int64_t(Paced);
            });
            // Computed line time against measured download time: 4.00 s on a line that took 4.02 s
            // is a share of 99.5 %.
            shares.push_back(100.0 * lineSeconds / watch.Seconds());
            wholeShares.push_back(total);
        }
        char figure[128];
        std::snprintf(
            figure, sizeof figure,
            "paced sync at %u baud, %.1f s of line time: the download's share of the line rate",
            BaudRate, lineSeconds);
        const auto stats = bench::Stats(shares);
        // A good rate does not count if any round brought back fewer samples than the card holds.
        const bool ok = stats.Median >= 99 && whole;
        met = met && ok;
        bench::Row(figure, stats, "%.2f", "%", ">= 99", ok);
        bench::Info("paced sync, the whole sync (catalog, download, store, verify, index)",
                    bench::Stats(wholeShares), "%.2f", "s");
    }
    fs::remove_all(work);
    return met ? 0 : 1;
}
