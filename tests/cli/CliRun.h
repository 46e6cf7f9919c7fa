#pragma once
// Runs the varnik-cli executable as a user would, with its output caught, and reads what the
// simulator's trace saw arrive from it.

#include "simulator/Simulator.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct TCliResult {
    int Code = -1; // the exit code; -1 when it did not exit by itself
    std::string Out, Err;
};

// Standard input is /dev/null; standard error a file, or with `stderrTerminal` a pseudo-terminal.
// `program` defaults to the built executable. Killed after 60 s. The descriptors in `closed`
// (of 0, 1, 2) are closed when the program starts, as the shell's 2>&- does.
TCliResult RunCliProgram(const std::vector<std::string>& args, bool stderrTerminal = false,
                         const std::string& program = "", const std::vector<int>& closed = {});

std::string CliProgramPath();

// The bytes that the trace file logs as received from the program ("rx"), in order.
std::string TracedReceived(const std::string& traceFile);

// A folder of the running test's own, made empty, under the system's temporary folder.
std::filesystem::path FreshTestFolder(const std::string& prefix);

// A simulator sending without pacing, its trace in `folder`/trace, started.
std::unique_ptr<TSimulator> StartTracedSimulator(const std::filesystem::path& folder);
