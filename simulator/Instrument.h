#pragma once
// The Varnik instrument's state and command interpreter, independent of any transport.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "protocol/Records.h"
#include "protocol/Trigger.h"

// What a real instrument does on a bad day.
struct TFaults {
    bool Silent = false;          // read commands, answer nothing
    bool BadHeader = false;       // blocks start with "X" instead of "#"
    uint32_t ShortBlockBy = 0;    // announce this many bytes more than are sent
    bool DropTrailer = false;     // no trailer byte after a block
    bool StopReading = false;     // stop taking input, so the program's writes stall
    std::string RefuseCommand;    // commands starting with this text are refused ...
    std::string RefuseWith;       // ... with this error line (default "-222,\"Data out of range\"")
    int64_t VanishAfterBytes = -1; // vanish after sending this many bytes of the next block
};

struct TRecording {
    TTriggerSettings Settings;
    std::vector<TFSData> Samples; // AnalogIn in native order; sent most significant byte first
};

struct TClock {
    int Year = 2026, Month = 1, Day = 1, Hour = 0, Minute = 0;
    double Seconds = 0;
};

class TInstrument {
public:
    TInstrument();

    // Interprets one command line (without its line feed) and returns the bytes to send back.
    std::string Execute(const std::string& line);
    // Advances the clock and any running acquisition by `seconds`.
    void Advance(double seconds);

    TTriggerSettings Trigger;
    std::array<TTriggerSettings, 4> Banks{};
    std::vector<TRecording> Card;
    std::deque<std::string> ErrorQueue; // lines as answered, without the line feed
    TFaults Faults;

    // ... the simulator helper extends this class (clock, acquisition, demo card, persistence).
};
