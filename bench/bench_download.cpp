// The download of a recording from the simulator, as the program does it: ReadRecords with the
// program's own progress window shown, against a bare bulk read of the same block over the same
// line (1,000,000 samples, pacing off); its peak resident memory (the kernel's high-water mark)
// against the samples it holds at 10 k to 20 M samples; and, with pacing on, the share of the line
// rate it reaches on a recording of more than 10 s. The simulators run in child processes, and each
// memory figure is taken in a fresh child of its own, so that only the program's side counts.

#include "BenchRecording.h"
#include "BenchSupport.h"

#include "app/uProgress.h"
#include "protocol/CommandChannel.h"
#include "protocol/Progress.h"
#include "protocol/Records.h"
#include "serial/uComPort.h"
#include "simulator/Simulator.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t BaudRate = 460800;
constexpr size_t Unpaced = 1'000'000;
// The unpaced transfer shares the machine with the simulator's process, whose scheduling moves
// single rounds by a quarter; many short rounds keep the median steady.
constexpr int Rounds = 31;
const std::vector<size_t> MemorySizes = {10'000, 1'000'000, 4'194'305, 10'000'000, 20'000'000};
// A little over 10 s of line time at 10 bits a byte.
constexpr size_t Paced = BaudRate / 10 * 10 / sizeof(TFSData) + 500;
constexpr int PacedRounds = 5;
const uint32_t WarmUpIndex = static_cast<uint32_t>(MemorySizes.size());

// A simulator in a child process, serving the given recordings until it is stopped.
class TSimProcess {
public:
    TSimProcess(bool pacing, const std::vector<size_t>& sizes) {
        int commands[2], reply[2];
        if (pipe(commands) != 0 || pipe(reply) != 0)
            std::exit(1);
        Child = fork();
        if (Child < 0)
            std::exit(1);
        if (Child == 0) {
            close(commands[1]);
            close(reply[0]);
            Serve(pacing, sizes, commands[0], reply[1]);
        }
        close(commands[0]);
        close(reply[1]);
        Stop = commands[1];
        for (char c; read(reply[0], &c, 1) == 1 && c != '\n';)
            Path += c;
        close(reply[0]);
        if (Path.empty()) {
            std::fprintf(stderr, "the simulator did not start\n");
            std::exit(1);
        }
    }
    ~TSimProcess() {
        close(Stop);
        waitpid(Child, nullptr, 0);
    }
    std::string Path;

private:
    [[noreturn]] static void Serve(bool pacing, const std::vector<size_t>& sizes, int commands,
                                   int reply) {
        TSimulatorOptions options;
        options.Pacing = pacing;
        options.RealTime = false;
        TSimulator sim(options);
        sim.Start();
        {
            auto lock = sim.Lock();
            sim.Instrument().Card.clear();
            for (size_t size : sizes)
                sim.Instrument().Card.push_back(bench::RampRecording(size));
        }
        const std::string path = sim.SlavePath() + "\n";
        if (write(reply, path.data(), path.size()) != static_cast<ssize_t>(path.size()))
            _exit(1);
        char c;
        while (read(commands, &c, 1) > 0) {
        }
        sim.Stop();
        _exit(0);
    }
    pid_t Child = -1;
    int Stop = -1;
};

void Connect(TComPort& port, const std::string& path) {
    port.Open(path);
    port.Setup(BaudRate, 8, 0, 0, false, true);
}

// The same block as ReadRecords fetches, read in one piece with no decoding.
void BulkRead(TComPort& port, uint32_t index, std::vector<char>& buffer) {
    PurgeLine(port);
    SendCommand(port, ":DATA:REC? " + std::to_string(index) + ",1", false);
    const auto length = static_cast<uint32_t>(ReadBlockHeader(port));
    buffer.resize(length);
    port.Read(buffer.data(), length);
    char trailer;
    port.Read(&trailer, 1);
}

// Resident memory of this process in KiB, page by page from its mappings.
long MappedResidentKiB() {
    std::FILE* maps = std::fopen("/proc/self/smaps", "r");
    if (!maps)
        return -1;
    char line[512];
    long total = 0, value = 0;
    while (std::fgets(line, sizeof line, maps))
        if (std::sscanf(line, "Rss: %ld", &value) == 1)
            total += value;
    std::fclose(maps);
    return total;
}

struct TChildMemory {
    long PeakKiB = -1;   // the kernel's high-water mark at exit
    long GrowthKiB = -1; // resident growth over the download, page by page (downloads only)
};

// A fresh child connects, warms up with a small download (code and buffers of the transfer), and
// then downloads recording `index` or not. The two kinds are forked alike, so the difference of
// their high-water marks (the kernel's own peak of resident memory) is the peak the samples add.
// The child also counts its resident pages before and after the download from its mappings, a
// finer figure for commentary.
TChildMemory ChildMemory(const std::string& path, uint32_t index, size_t count, bool download) {
    int result[2];
    if (pipe(result) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(result[0]);
        // On one CPU the kernel's resident count is kept in one place, not in per-CPU batches
        // that it adds up only now and then.
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu() < 0 ? 0 : sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
        TComPort port;
        Connect(port, path);
        TNullProgress progress;
        std::vector<TFSData> records;
        ReadRecords(port, progress, WarmUpIndex, records);
        records = {};
        long growth = -1;
        if (download) {
            MappedResidentKiB(); // its own buffers once, before the figure
            const long before = MappedResidentKiB();
            ReadRecords(port, progress, index, records);
            growth = MappedResidentKiB() - before;
            if (!bench::RampComplete(records, count) || records.capacity() != count)
                _exit(2);
        }
        if (write(result[1], &growth, sizeof growth) != sizeof growth)
            _exit(1);
        _exit(0);
    }
    close(result[1]);
    TChildMemory memory;
    if (read(result[0], &memory.GrowthKiB, sizeof memory.GrowthKiB) != sizeof memory.GrowthKiB)
        memory.GrowthKiB = -1;
    close(result[0]);
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return {};
    memory.PeakKiB = usage.ru_maxrss;
    return memory;
}

} // namespace

int main(int argc, char** argv) {
    bool correct = true;

    // Memory first, while no Qt and no other large block is in this process.
    {
        std::vector<size_t> sizes = MemorySizes;
        sizes.push_back(100); // WarmUpIndex
        TSimProcess sim(false, sizes);
        for (size_t i = 0; i < MemorySizes.size(); ++i) {
            const size_t count = MemorySizes[i];
            std::vector<double> peaks, growths;
            for (int round = 0; round < 5; ++round) {
                const auto id = static_cast<uint32_t>(i);
                const TChildMemory without = ChildMemory(sim.Path, id, count, false);
                const TChildMemory with = ChildMemory(sim.Path, id, count, true);
                if (without.PeakKiB < 0 || with.PeakKiB < 0 || with.GrowthKiB < 0)
                    correct = false;
                const double data = static_cast<double>(count * sizeof(TFSData));
                peaks.push_back((with.PeakKiB - without.PeakKiB) * 1024.0 / 1e6);
                growths.push_back(with.GrowthKiB * 1024.0 / data);
            }
            const bench::TStats peak = bench::Stats(peaks), growth = bench::Stats(growths);
            // What a download may add at its peak: the samples with a tenth to spare, and a
            // fixed 2 MB for the transfer's own buffers, at every size.
            const double data = static_cast<double>(count * sizeof(TFSData)) / 1e6;
            const double allowed = 1.1 * data + 2;
            char figure[128], target[64];
            std::snprintf(figure, sizeof figure,
                          "download peak memory, %zu samples (%.2f MB of data): kernel "
                          "high-water",
                          count, data);
            std::snprintf(target, sizeof target, "<= %.2f (1.1 x data + 2)", allowed);
            bench::Row(figure, peak, "%.2f", "MB", target, peak.Median <= allowed);
            std::snprintf(figure, sizeof figure,
                          "download memory / data, %zu samples: resident growth (page count)",
                          count);
            bench::Info(figure, growth, "%.3f", "x");
        }
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TfProgress window;

    {
        TSimProcess sim(false, {Unpaced});
        TComPort port;
        Connect(port, sim.Path);
        TNullProgress none;
        std::vector<char> buffer;
        const auto seconds = bench::Interleave(
            Rounds, {bench::Timed([&] { BulkRead(port, 0, buffer); }), bench::Timed([&] {
                         std::vector<TFSData> records;
                         ReadRecords(port, window, 0, records);
                         correct = correct && bench::RampComplete(records, Unpaced);
                     }),
                     bench::Timed([&] {
                         std::vector<TFSData> records;
                         ReadRecords(port, none, 0, records);
                         correct = correct && bench::RampComplete(records, Unpaced);
                     })});
        bench::Info("download 1 M unpaced: bulk read",
                    bench::Stats(bench::Milliseconds(seconds[0])), "%.1f", "ms");
        bench::Info("download 1 M unpaced: ReadRecords, progress window",
                    bench::Stats(bench::Milliseconds(seconds[1])), "%.1f", "ms");
        const auto shown = bench::Stats(bench::Ratios(seconds[1], seconds[0]));
        const auto hidden = bench::Stats(bench::Ratios(seconds[2], seconds[0]));
        bench::Row("download 1 M unpaced, progress window / bulk read", shown, "%.3f", "x",
                   "<= 1.10", shown.Median <= 1.10);
        bench::Info("download 1 M unpaced, null progress / bulk read", hidden, "%.3f", "x");
    }

    {
        TSimProcess sim(true, {Paced});
        TComPort port;
        Connect(port, sim.Path);
        std::vector<double> shares;
        // From the call to its return, all that must cross the line: the command out, then the
        // header, the samples and the trailer back.
        const std::string command = ":DATA:REC? 0,1\n";
        const std::string header = "#" +
                                   std::to_string(std::to_string(Paced * sizeof(TFSData)).size()) +
                                   std::to_string(Paced * sizeof(TFSData));
        const double lineSeconds =
            (command.size() + header.size() + Paced * sizeof(TFSData) + 1) * 10.0 / BaudRate;
        for (int round = 0; round < PacedRounds; ++round) {
            std::vector<TFSData> records;
            const double elapsed = bench::Time([&] { ReadRecords(port, window, 0, records); });
            correct = correct && bench::RampComplete(records, Paced);
            shares.push_back(100.0 * lineSeconds / elapsed);
        }
        char figure[96];
        std::snprintf(figure, sizeof figure,
                      "paced download at %u baud, %.1f s: share of line rate, call to return",
                      BaudRate, lineSeconds);
        const auto stats = bench::Stats(shares);
        bench::Row(figure, stats, "%.2f", "%", ">= 99.50", stats.Median >= 99.5);
    }

    bench::Row("downloads complete, last value right", correct ? "yes" : "no", "yes", correct);
    return correct ? 0 : 1;
}
