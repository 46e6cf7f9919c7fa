// Start-up: the program from its launch until its main window has been shown and painted,
// against a minimal Qt Widgets program doing the same, each launched as a fresh process in
// interleaved rounds. Target: at most 1.2x. Start-up includes meeting the display, so
// scripts/bench.sh runs this one on an X server (Xvfb, 1280 x 800); without a display it falls
// back to the offscreen platform, where the yardstick is so short that the ratio reads higher.

#include "BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int Rounds = 41;

// Seconds from the launch to the exit of `program`, or a negative value when it failed.
double Launch(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = bench::TClock::now();
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return bench::SecondsSince(start);
}

} // namespace

int main() {
    namespace fs = std::filesystem;
    if (!getenv("QT_QPA_PLATFORM") && !getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const fs::path folder = fs::canonical("/proc/self/exe").parent_path() / "startup";
    const std::string varnik = (folder / "startup_varnik").string();
    const std::string minimal = (folder / "startup_minimal").string();
    std::string pattern = (fs::temp_directory_path() / "varnik-startup-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string ini = (fs::path(pattern) / "varnik.ini").string();

    bool ran = true;
    auto run = [&](const std::string& program, std::vector<std::string> arguments) {
        return [&ran, program, arguments] {
            const double seconds = Launch(program, arguments);
            ran = ran && seconds > 0;
            return seconds;
        };
    };
    // The first launches fill the page cache for both.
    run(varnik, {ini})();
    run(minimal, {})();
    const auto seconds = bench::Interleave(Rounds, {run(varnik, {ini}), run(minimal, {})});
    fs::remove_all(pattern);
    if (!ran) {
        std::fprintf(stderr, "a program did not start or failed\n");
        return 1;
    }
    bench::Info("start-up: the program", bench::Stats(bench::Milliseconds(seconds[0])), "%.1f",
                "ms");
    bench::Info("start-up: a minimal Qt Widgets program",
                bench::Stats(bench::Milliseconds(seconds[1])), "%.1f", "ms");
    const auto ratio = bench::Stats(bench::Ratios(seconds[0], seconds[1]));
    bench::Row("start-up: program / minimal Qt Widgets program", ratio, "%.2f", "x", "<= 1.20",
               ratio.Median <= 1.2);
    return 0;
}
