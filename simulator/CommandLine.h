#pragma once
// varnik-sim's command line.

#include "simulator/Simulator.h"

#include <string>
#include <vector>

struct TCommandLine {
    TSimulatorOptions Options;
    bool Help = false;
};

// Throws std::invalid_argument with a message for an unknown option or a missing or bad value.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);
// The text of --help, which lists every option.
std::string UsageText();
