#pragma once
// Running one command line: checking every argument, opening the port as the Varnik program
// connects, the exchange, and what is printed.

#include <cstdio>
#include <string>
#include <vector>

constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1; // the instrument, the port or a file failed
constexpr int ExitUsage = 2;   // the command line was wrong; nothing was sent

// `args` without the program's name. Results go to `out`, messages (UTF-8) and the progress bar
// to `err`.
int RunCli(const std::vector<std::string>& args, FILE* out, FILE* err);
