// Time to the error and peak resident memory of one exchange against a hostile instrument on a
// pseudo-terminal (a byte every 0.5 s without a line feed; a flood without one), with a 1 s read
// time-out. Each run is a child process of its own, so that its peak RSS is its own; the two cases
// take turns, and each figure is the median (min-max) of the runs. A run is stopped after 60 s.

#include "BenchSupport.h"
#include "support/HostilePeer.h"

#include "platform/Cp1250.h"
#include "protocol/CommandChannel.h"
#include "protocol/ErrorQueue.h"
#include "protocol/Progress.h"
#include "serial/uComPort.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
constexpr int Runs = 3;
constexpr unsigned StopAfterSeconds = 60;

// In the child: the exchange, with a 4 GiB address-space limit as on a small machine.
[[noreturn]] void RunChild(THostilePeer::TMode mode, int reportFd) {
    rlimit limit{size_t{4} << 30, size_t{4} << 30};
    setrlimit(RLIMIT_AS, &limit);
    alarm(StopAfterSeconds);
    THostilePeer peer(mode, 500ms, "\n");
    TComPort port;
    port.Open(peer.SlavePath());
    port.Setup(460800, 8, 0, 0, false, true);
    port.ReadTimeout = 1000;
    const auto start = std::chrono::steady_clock::now();
    std::string outcome = "no error";
    try {
        if (mode == THostilePeer::TMode::Drip) {
            TNullProgress progress;
            std::vector<std::string> lines;
            ReadErrorQueue(port, progress, lines);
        } else {
            SendCommand(port, ":INIT", true);
        }
    } catch (const std::exception& e) {
        outcome = Cp1250ToUtf8(e.what());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    dprintf(reportFd, "%.2f %s", seconds, outcome.c_str());
    _exit(0);
}

struct TRun {
    double Seconds = 0;
    double PeakMiB = 0;
    std::string Outcome;
};

TRun RunOnce(THostilePeer::TMode mode) {
    int report[2];
    if (pipe(report) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        RunChild(mode, report[1]);
    }
    close(report[1]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    char text[512] = {};
    const ssize_t n = read(report[0], text, sizeof text - 1);
    close(report[0]);
    TRun run;
    run.PeakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (n > 0) {
        char* rest = nullptr;
        run.Seconds = std::strtod(text, &rest);
        run.Outcome = rest && *rest ? rest + 1 : "";
    } else {
        run.Seconds = StopAfterSeconds;
        run.Outcome = WIFSIGNALED(status) ? "stopped by signal " + std::to_string(WTERMSIG(status))
                                          : "no report";
    }
    return run;
}

void Print(const char* name, const std::vector<TRun>& runs) {
    std::vector<double> seconds, peaks;
    for (const TRun& r : runs) {
        seconds.push_back(r.Seconds);
        peaks.push_back(r.PeakMiB);
    }
    const bench::TStats time = bench::Stats(seconds), peak = bench::Stats(peaks);
    // The bound is two read time-outs; the purge after a flood adds one more.
    bench::Row(std::string(name) + ": time to the error", time, "%.2f", "s", "<= 3 s",
               time.Max <= 3.0);
    bench::Row(std::string(name) + ": peak RSS", peak, "%.1f", "MiB", "<= 64 MiB", peak.Max <= 64);
    std::printf("%s: \"%s\"\n", name, runs.back().Outcome.c_str());
}

} // namespace

int main() {
    std::vector<TRun> drip, flood;
    for (int i = 0; i < Runs; ++i) {
        drip.push_back(RunOnce(THostilePeer::TMode::Drip));
        flood.push_back(RunOnce(THostilePeer::TMode::Flood));
    }
    Print("drip", drip);
    Print("flood", flood);
    return 0;
}
