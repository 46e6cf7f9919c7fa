#pragma once
// What the terminal and the clock window use of the instrument, handed to them by the main window:
// the line itself, whether it is open, and the exchanges, each run through the main window's own
// member so that a command has one path.

#include "platform/DateTime.h"

#include <functional>
#include <string>

class ILine;

struct TInstrumentLink {
    ILine* Line = nullptr;
    std::function<bool()> IsOpen;
    std::function<void(const std::string& command, bool check)> SendCommand;
    std::function<bool(std::string& text)> ReadInstrumentClock;
    std::function<void(TDateTime time)> SetInstrumentTime;
    std::function<void(TDateTime date)> SetInstrumentDate;
};
