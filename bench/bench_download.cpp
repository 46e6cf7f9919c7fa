// The download of one recording of 1,000,000 samples from the simulator with pacing off:
// ReadRecords (16-byte pieces, byte order, progress, the growing vector) against a plain bulk read
// of the same block over the same line, and the memory ReadRecords takes beyond the samples.
// The simulator runs in a child process, so that only the program's side counts in ru_maxrss.

#include "protocol/CommandChannel.h"
#include "protocol/Progress.h"
#include "protocol/Records.h"
#include "serial/uComPort.h"
#include "simulator/Simulator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t Samples = 1'000'000;
constexpr int Rounds = 5;

long MaxRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Serves the simulator until the parent closes `commands`; tells the parent the slave's path.
[[noreturn]] void RunSimulator(int commands, int reply) {
    TSimulatorOptions options;
    options.Pacing = false;
    options.RealTime = false;
    TSimulator sim(options);
    sim.Start();
    {
        auto lock = sim.Lock();
        TRecording recording;
        recording.Settings = TInstrument::DefaultTrigger();
        recording.Samples.resize(Samples);
        for (size_t i = 0; i < Samples; ++i) {
            TFSData& s = recording.Samples[i];
            s.TriggerSource = 0x02;
            s.Time =
                TBcdTimeStamp{0x00, 0x00, 0x12, 0x17, 0x05, 0x08, static_cast<uint8_t>(i % 100)};
            s.AnalogIn = static_cast<float>(i) * 0.001f;
        }
        sim.Instrument().Card.clear();
        sim.Instrument().Card.push_back(std::move(recording));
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

// The same block as ReadRecords fetches, read in one piece with no decoding.
size_t BulkRead(TComPort& port, std::vector<char>& buffer) {
    port.Purge(true, true);
    SendCommand(port, ":DATA:REC? 0,1", false);
    const auto length = static_cast<uint32_t>(ReadBlockHeader(port));
    buffer.resize(length);
    port.Read(buffer.data(), length);
    char trailer;
    port.Read(&trailer, 1);
    return length;
}

} // namespace

int main() {
    int commands[2], reply[2];
    if (pipe(commands) != 0 || pipe(reply) != 0)
        return 1;
    const pid_t child = fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        close(commands[1]);
        close(reply[0]);
        RunSimulator(commands[0], reply[1]);
    }
    close(commands[0]);
    close(reply[1]);
    std::string path;
    for (char c; read(reply[0], &c, 1) == 1 && c != '\n';)
        path += c;
    if (path.empty()) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }

    TComPort port;
    port.Open(path);
    port.Setup(460800, 8, 0, 0, false, true);
    TNullProgress progress;

    // Memory first, before anything else in this process has held a block of that size.
    const long before = MaxRssKiB();
    std::vector<TFSData> records;
    ReadRecords(port, progress, 0, records);
    const long growth = MaxRssKiB() - before;
    const bool correct = records.size() == Samples &&
                         records.back().AnalogIn == static_cast<float>(Samples - 1) * 0.001f;
    const size_t payload = records.size() * sizeof(TFSData);
    records = {};

    std::vector<double> ours, bulk;
    std::vector<char> buffer;
    for (int round = 0; round < Rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        std::vector<TFSData> samples;
        ReadRecords(port, progress, 0, samples);
        ours.push_back(Seconds(std::chrono::steady_clock::now() - start));

        start = std::chrono::steady_clock::now();
        BulkRead(port, buffer);
        bulk.push_back(Seconds(std::chrono::steady_clock::now() - start));
    }
    port.Close();
    close(commands[1]);
    waitpid(child, nullptr, 0);

    std::sort(ours.begin(), ours.end());
    std::sort(bulk.begin(), bulk.end());
    const double oursMedian = ours[Rounds / 2], bulkMedian = bulk[Rounds / 2];
    std::printf("ReadRecords of %zu samples (%zu bytes): %s\n", Samples, payload,
                correct ? "all samples, last value right" : "WRONG RESULT");
    std::printf("  wall time, median of %d: ReadRecords %.3f s, bulk read %.3f s, ratio %.2f "
                "(target <= 1.5)\n",
                Rounds, oursMedian, bulkMedian, oursMedian / bulkMedian);
    std::printf("  best: ReadRecords %.3f s, bulk read %.3f s, ratio %.2f\n", ours.front(),
                bulk.front(), ours.front() / bulk.front());
    const double payloadMiB = static_cast<double>(payload) / (1 << 20);
    const double growthMiB = static_cast<double>(growth) / 1024;
    std::printf(
        "  peak memory growth %.1f MiB for %.1f MiB of samples, ratio %.2f (target <= 1.3)\n",
        growthMiB, payloadMiB, growthMiB / payloadMiB);
    return correct ? 0 : 1;
}
