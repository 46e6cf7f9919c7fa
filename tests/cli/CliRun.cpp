/*
 * Runs a program as a child process, waits for it up to a deadline and gives back its exit code
 * and both output streams. Output goes to temporary files that are read once the child is gone, or
 * for a terminal run through a pseudo-terminal that is emptied while the child still writes. The
 * other helpers serve the tests around such a run: a folder comes first, the simulator writes its
 * trace into it, and the trace is parsed back into bytes.
 */
#include "CliRun.h"

#include "support/RawPty.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string ReadAll(int fd) {
    std::string text;
    // The child wrote through a duplicate of this descriptor and moved the shared offset to the
    // end; without the seek nothing would be read.
    lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

void Drain(int master, std::string& into) {
    char buffer[4096];
    ssize_t n = 0;
    // Stops at the first read that brings nothing or fails, so the polling in RunCliProgram needs
    // a master that does not block when empty.
    while ((n = read(master, buffer, sizeof buffer)) > 0)
        into.append(buffer, static_cast<size_t>(n));
}

} // namespace

std::string CliProgramPath() {
    return VARNIK_CLI_EXE;
}

TCliResult RunCliProgram(const std::vector<std::string>& args, bool stderrTerminal,
                         const std::string& program, const std::vector<int>& closed) {
    const std::string exe = program.empty() ? CliProgramPath() : program;
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    TRawPty pty;
    if (stderrTerminal)
        pty = OpenRawPty();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // Only async-signal-safe calls between fork and exec: the simulator's thread runs meanwhile.
    const int outFd = fileno(out), errFd = stderrTerminal ? pty.SlaveKeeper : fileno(err);
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        // Comes after the dup2 calls, which would open these numbers again.
        for (const int fd : closed)
            close(fd);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    TCliResult result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (true) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        // Emptied while the child runs, as a full terminal buffer would block it until the
        // deadline.
        if (stderrTerminal)
            Drain(pty.Master, result.Err);
        if (done == child)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status))
        result.Code = WEXITSTATUS(status);
    result.Out = ReadAll(fileno(out));
    if (stderrTerminal) {
        Drain(pty.Master, result.Err);
        close(pty.Master);
        close(pty.SlaveKeeper);
    } else {
        result.Err = ReadAll(fileno(err));
    }
    std::fclose(out);
    std::fclose(err);
    return result;
}

std::string TracedReceived(const std::string& traceFile) {
    std::ifstream trace(traceFile);
    std::string line, bytes;
    while (std::getline(trace, line)) {
        // "%12.6f rx %-48s text": the hex field follows the direction.
        if (line.size() < 16 || line.compare(13, 2, "rx") != 0)
            continue;
        // Twelve columns of time, a space, the direction and a space put the hex at column 16; 48
        // columns have room for 16 bytes. The cut keeps text that looks like hex out of the
        // result.
        std::istringstream hex(line.substr(16, 48));
        unsigned value = 0;
        while (hex >> std::hex >> value)
            bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

std::filesystem::path FreshTestFolder(const std::string& prefix) {
    namespace fs = std::filesystem;
    // Process number and test name keep parallel runs apart. Call it from a running test only:
    // current_test_info is null outside one.
    const fs::path folder =
        fs::temp_directory_path() / (prefix + std::to_string(getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::unique_ptr<TSimulator> StartTracedSimulator(const std::filesystem::path& folder) {
    TSimulatorOptions options;
    options.Pacing = false;
    options.TraceFile = (folder / "trace").string();
    auto sim = std::make_unique<TSimulator>(options);
    sim->Start();
    return sim;
}
