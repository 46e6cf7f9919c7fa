// Start-up with a hostile settings file: the program (bench/startup/startup_varnik) launched with
// a file of 10 MB and of 100 MB of short lines, a link to /dev/zero, a FIFO nobody writes and the
// largest file that is still read (1 MiB of blank lines, the most lines a file can hold), in
// interleaved rounds with an ordinary file. Figures: the time to the painted main window and
// the peak resident memory of each launch. Targets: within 1.2x the ordinary start and within
// 16 MB of its memory, since none of these is a settings file to be read; the largest file that
// is read (and written back at exit) within 100 ms more than the ordinary one.
// Usage: bench_hostile_ini [STARTUP_PROGRAM]   (another build's startup_varnik, to compare)

#include "BenchSupport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int Rounds = 5;
constexpr double TimeLimit = 30; // seconds; a launch that takes longer is killed

struct TLaunch {
    double Seconds = -1; // negative: killed at the limit, or failed
    double PeakMb = 0;
};

TLaunch Launch(const std::string& program, const std::string& ini) {
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(ini.c_str()),
                            nullptr};
    TLaunch launch;
    const auto start = bench::TClock::now();
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return launch;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child)
            break;
        if (bench::SecondsSince(start) > TimeLimit) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            launch.PeakMb = static_cast<double>(usage.ru_maxrss) / 1024;
            return launch;
        }
        usleep(2000);
    }
    launch.PeakMb = static_cast<double>(usage.ru_maxrss) / 1024;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        launch.Seconds = bench::SecondsSince(start);
    return launch;
}

void WriteLines(const std::string& path, size_t bytes, const std::string& line = "x=1\n") {
    std::ofstream out(path, std::ios::binary);
    out << "[Port]\nName=COM3\nBaudrate=9600\n[Hand]\n";
    const std::string block = [&] {
        std::string lines;
        while (lines.size() < (1 << 16))
            lines += line;
        return lines;
    }();
    for (size_t written = 0; written < bytes; written += block.size())
        out << block;
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string program =
        argc > 1 ? std::string(argv[1])
                 : (fs::canonical("/proc/self/exe").parent_path() / "startup" / "startup_varnik")
                       .string();
    std::string pattern = (fs::temp_directory_path() / "varnik-hostile-ini-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;

    struct TCase {
        std::string Name, Path;
    };
    std::vector<TCase> cases{{"ordinary", (folder / "ordinary.ini").string()},
                             {"just under 1 MiB of blank lines", (folder / "blank.ini").string()},
                             {"10 MB", (folder / "ten.ini").string()},
                             {"100 MB", (folder / "hundred.ini").string()},
                             {"/dev/zero", (folder / "zero.ini").string()},
                             {"FIFO", (folder / "fifo.ini").string()}};
    std::ofstream(cases[0].Path) << "[Port]\nName=COM3\nBaudrate=9600\n";
    // The largest file that is read, and the most lines it can hold: one per two bytes.
    WriteLines(cases[1].Path, (1u << 20) - (1u << 16), "\n");
    WriteLines(cases[2].Path, 10u << 20);
    WriteLines(cases[3].Path, 100u << 20);
    fs::create_symlink("/dev/zero", cases[4].Path);
    if (mkfifo(cases[5].Path.c_str(), 0644) != 0) {
        std::perror("mkfifo");
        return 1;
    }
    // Each launch may rewrite its file at exit; the hostile ones must stay as they are.
    std::vector<std::vector<TLaunch>> launches(cases.size());
    std::vector<std::function<double()>> contenders;
    for (size_t i = 0; i < cases.size(); ++i)
        contenders.push_back([&, i] {
            launches[i].push_back(Launch(program, cases[i].Path));
            return launches[i].back().Seconds;
        });
    bench::Interleave(Rounds, contenders);

    std::printf("program: %s\n", program.c_str());
    bool ok = true;
    auto seconds = [&](size_t i) {
        std::vector<double> values;
        for (const TLaunch& l : launches[i])
            values.push_back(l.Seconds < 0 ? TimeLimit : l.Seconds);
        return values;
    };
    auto peaks = [&](size_t i) {
        std::vector<double> values;
        for (const TLaunch& l : launches[i])
            values.push_back(l.PeakMb);
        return values;
    };
    const bench::TStats baseMemory = bench::Stats(peaks(0));
    bench::Info("start-up, ordinary file", bench::Stats(bench::Milliseconds(seconds(0))), "%.0f",
                "ms");
    bench::Info("peak memory, ordinary file", baseMemory, "%.1f", "MB");
    for (size_t i = 1; i < cases.size(); ++i) {
        size_t killed = 0;
        for (const TLaunch& l : launches[i])
            killed += l.Seconds < 0;
        const std::string killedText =
            killed ? " (" + std::to_string(killed) + " killed at 30 s)" : "";
        bool timeMet = killed == 0;
        if (i == 1) {
            std::vector<double> extra;
            for (size_t k = 0; k < seconds(i).size(); ++k)
                extra.push_back((seconds(i)[k] - seconds(0)[k]) * 1e3);
            const bench::TStats more = bench::Stats(extra);
            timeMet = timeMet && more.Median <= 100;
            bench::Row("start-up, " + cases[i].Name + " - ordinary" + killedText, more, "%.0f",
                       "ms", "<= 100 ms", timeMet);
        } else {
            const bench::TStats ratio = bench::Stats(bench::Ratios(seconds(i), seconds(0)));
            timeMet = timeMet && ratio.Median <= 1.2;
            bench::Row("start-up, " + cases[i].Name + " / ordinary" + killedText, ratio, "%.2f",
                       "x", "<= 1.2x", timeMet);
        }
        const bench::TStats memory = bench::Stats(peaks(i));
        const bool memoryMet = memory.Median <= baseMemory.Median + 16;
        bench::Row("peak memory, " + cases[i].Name, memory, "%.1f", "MB", "<= ordinary + 16 MB",
                   memoryMet);
        ok = ok && timeMet && memoryMet;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return ok ? 0 : 1;
}
