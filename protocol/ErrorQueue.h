#pragma once
// The instrument's error queue.

#include <optional>
#include <string>
#include <vector>

class ILine;
class IProgress;

constexpr int ErrorQueueMaxEntries = 8;

// Purges, then asks ":SYST:ERR?" at most eight times, stopping at code 0. Each listed line is kept
// exactly as sent, less its line feed. A line whose leading integer does not parse is listed.
void ReadErrorQueue(ILine& port, IProgress& progress, std::vector<std::string>& lines);

// Takes the oldest entry off the queue with one ":SYST:ERR?", kept as ReadErrorQueue keeps it;
// none when the queue is empty (code 0).
std::optional<std::string> ReadFirstError(ILine& port);
