#pragma once
// Running one command line: checking every argument, opening the port as the Varnik program
// connects, the exchange, and what is printed.

#include "platform/CancelToken.h"

#include <cstdio>
#include <string>
#include <vector>

constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;       // the instrument, the port or a file failed
constexpr int ExitUsage = 2;         // the command line was wrong; nothing was sent
constexpr int ExitNoChecksum = 3;    // verify: a CSV, whole, but with no checksum to prove it
constexpr int ExitInterrupted = 130; // `cancel` ended the run (Ctrl+C); no half file is left

// `args` without the program's name. Results go to `out`, messages (UTF-8) and the progress bar
// to `err`. `cancel` ends an exchange under way at once.
int RunCli(const std::vector<std::string>& args, FILE* out, FILE* err, const TCancelToken& cancel);
