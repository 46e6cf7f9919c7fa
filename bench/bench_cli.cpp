// varnik-cli's download against the program's own ReadRecords, over the same simulator: with
// pacing on, the share of the line rate a 10 s recording reaches at 460800 baud; with pacing off,
// the time for 1,000,000 samples, written to a CSV file and to standard output; and side by side
// the same 100,000-sample recording read by a pyserial script and by pyvisa-py. The simulator
// runs in a child process; varnik-cli and the scripts run as their users run them, timed from
// start to exit.

#include "BenchRecording.h"
#include "BenchSupport.h"

#include "protocol/CsvWriter.h"
#include "protocol/Progress.h"
#include "protocol/Records.h"
#include "serial/uComPort.h"
#include "simulator/Simulator.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t BaudRate = 460800;
constexpr size_t PacedSamples = 28800; // 10 s of data at 46080 bytes per second
constexpr size_t LargeSamples = 1'000'000;
constexpr size_t SideSamples = 100'000;
const char* const Python = "/usr/bin/python3"; // Debian's, with its python3-serial and pyvisa-py

// A simulator in a child process with the three recordings, until destroyed.
class TSimProcess {
public:
    explicit TSimProcess(bool pacing) {
        int stop[2], reply[2];
        if (pipe(stop) != 0 || pipe(reply) != 0)
            std::exit(1);
        Child = fork();
        if (Child == 0) {
            close(stop[1]);
            close(reply[0]);
            TSimulatorOptions options;
            options.Pacing = pacing;
            options.RealTime = false;
            TSimulator sim(options);
            sim.Start();
            {
                auto lock = sim.Lock();
                sim.Instrument().Card = {bench::RampRecording(PacedSamples),
                                         bench::RampRecording(LargeSamples),
                                         bench::RampRecording(SideSamples)};
            }
            const std::string path = sim.SlavePath() + "\n";
            if (write(reply[1], path.data(), path.size()) != static_cast<ssize_t>(path.size()))
                _exit(1);
            char c;
            while (read(stop[0], &c, 1) > 0) {
            }
            sim.Stop();
            _exit(0);
        }
        close(stop[0]);
        close(reply[1]);
        Stop = stop[1];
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
    pid_t Child = -1;
    int Stop = -1;
};

// Runs a program to its end with standard output into `out` (a file name, or /dev/null);
// returns its wall time, or a negative number when it failed.
double RunProgram(const std::vector<std::string>& args, const std::string& out) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = bench::TClock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const double seconds = bench::SecondsSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", argv[0], status);
        return -1;
    }
    return seconds;
}

std::vector<std::string> Cli(const std::string& port, size_t index, const std::string& output) {
    return {VARNIK_CLI_EXE, "--quiet",
            "--port",       port,
            "--baud",       std::to_string(BaudRate),
            "download",     std::to_string(index),
            "-o",           output};
}

double ReadRecordsOnce(const std::string& port, uint32_t index, size_t count, bool& correct) {
    TComPort line;
    line.Open(port);
    line.Setup(BaudRate, 8, 0, 0, false, true);
    TNullProgress progress;
    std::vector<TFSData> records;
    const double seconds = bench::Time([&] { ReadRecords(line, progress, index, records); });
    correct = correct && records.size() == count &&
              records.back().AnalogIn == static_cast<float>(count - 1) * 0.001f;
    return seconds;
}

std::string FileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

bool PythonHas(const char* module) {
    const std::string command = std::string(Python) + " -c 'import " + module + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    const fs::path work = fs::temp_directory_path() / ("bench_cli." + std::to_string(getpid()));
    fs::create_directories(work);
    const std::string csv = (work / "download.csv").string();
    bool correct = true;

    std::printf("varnik-cli download against ReadRecords: %d interleaved rounds unpaced, 3 side by "
                "side with Python and 3 paced\n",
                rounds);
    {
        TSimProcess sim(false);
        // The CLI's file is the program's export of the same samples.
        std::vector<TFSData> records;
        {
            TComPort line;
            line.Open(sim.Path);
            line.Setup(BaudRate, 8, 0, 0, false, true);
            TNullProgress progress;
            ReadRecords(line, progress, 2, records);
        }
        SaveToCsv(records, (work / "program.csv").string());
        correct = RunProgram(Cli(sim.Path, 2, csv), "/dev/null") > 0 &&
                  FileText(csv) == FileText(work / "program.csv");

        const auto seconds = bench::Interleave(
            rounds, {[&] { return ReadRecordsOnce(sim.Path, 1, LargeSamples, correct); },
                     [&] { return RunProgram(Cli(sim.Path, 1, csv), "/dev/null"); },
                     [&] { return RunProgram(Cli(sim.Path, 1, "-"), "/dev/null"); }});
        bench::Info("download 1 M unpaced: ReadRecords",
                    bench::Stats(bench::Milliseconds(seconds[0])), "%.1f", "ms");
        bench::Info("download 1 M unpaced: varnik-cli to a CSV file",
                    bench::Stats(bench::Milliseconds(seconds[1])), "%.1f", "ms");
        bench::Info("download 1 M unpaced: varnik-cli to standard output",
                    bench::Stats(bench::Milliseconds(seconds[2])), "%.1f", "ms");
        const bench::TStats toFile = bench::Stats(bench::Ratios(seconds[1], seconds[0]));
        bench::Row("download 1 M unpaced: varnik-cli to a file / ReadRecords", toFile, "%.3f", "x",
                   "<= 1.10", toFile.Median <= 1.10);
        const bench::TStats toStdout = bench::Stats(bench::Ratios(seconds[2], seconds[0]));
        bench::Row("download 1 M unpaced: varnik-cli to standard output / ReadRecords", toStdout,
                   "%.3f", "x", "<= 1.10", toStdout.Median <= 1.10);

        // Side by side with the Python libraries a script would otherwise use.
        std::vector<std::function<double()>> side = {
            [&] { return ReadRecordsOnce(sim.Path, 2, SideSamples, correct); },
            [&] { return RunProgram(Cli(sim.Path, 2, csv), "/dev/null"); }};
        std::vector<std::string> names = {"ReadRecords", "varnik-cli to a CSV file"};
        const fs::path scripts = VARNIK_BENCH_PYTHON_DIR;
        for (const auto& [module, script, name] :
             {std::tuple{"serial", "read_pyserial.py", "pyserial script"},
              std::tuple{"pyvisa_py", "read_pyvisa.py", "pyvisa-py query_binary_values"}}) {
            if (!PythonHas(module)) {
                std::printf("%s: the Python module %s is missing (install-deps.sh bench)\n", name,
                            module);
                continue;
            }
            const std::vector<std::string> args = {Python, (scripts / script).string(), sim.Path,
                                                   "2"};
            side.push_back([args] { return RunProgram(args, "/dev/null"); });
            names.push_back(name);
        }
        // pyvisa-py takes some 15 s for this recording: three rounds are enough.
        const auto sideSeconds = bench::Interleave(3, side);
        for (size_t k = 0; k < side.size(); ++k)
            bench::Info("download 100 k unpaced: " + names[k],
                        bench::Stats(bench::Milliseconds(sideSeconds[k])), "%.1f", "ms");
        for (size_t k = 1; k < side.size(); ++k)
            bench::Info("download 100 k unpaced: " + names[k] + " / ReadRecords",
                        bench::Stats(bench::Ratios(sideSeconds[k], sideSeconds[0])), "%.2f", "x");
    }
    {
        // From the call to its return (the program's start to its exit), all that must cross the
        // line at ten bits a byte: the command out, then the header, the data and the trailer.
        const double bytes =
            std::string(":DATA:REC? 0,1\n").size() + 2 + 6 + PacedSamples * sizeof(TFSData) + 1;
        const double ideal = bytes * 10 / BaudRate;
        TSimProcess sim(true);
        const auto seconds = bench::Interleave(
            3, // ten seconds a download, twice a round
            {[&] { return RunProgram(Cli(sim.Path, 0, csv), "/dev/null"); },
             [&] { return ReadRecordsOnce(sim.Path, 0, PacedSamples, correct); }});
        std::vector<double> share[2];
        for (size_t k = 0; k < 2; ++k)
            for (double s : seconds[k])
                share[k].push_back(s > 0 ? 100 * ideal / s : 0);
        char figure[96];
        std::snprintf(figure, sizeof figure,
                      "varnik-cli download paced at %u baud, %.1f s: share of line rate, start to "
                      "exit",
                      BaudRate, ideal);
        const bench::TStats cli = bench::Stats(share[0]);
        bench::Row(figure, cli, "%.2f", "%", ">= 99.50", cli.Median >= 99.5);
        std::snprintf(figure, sizeof figure,
                      "ReadRecords paced at %u baud, %.1f s: share of line rate, call to return",
                      BaudRate, ideal);
        const bench::TStats program = bench::Stats(share[1]);
        bench::Row(figure, program, "%.2f", "%", ">= 99.50", program.Median >= 99.5);
    }
    bench::Row("varnik-cli CSV equals the program's export; downloads complete",
               correct ? "yes" : "no", "yes", correct);
    fs::remove_all(work);
    return correct ? 0 : 1;
}
