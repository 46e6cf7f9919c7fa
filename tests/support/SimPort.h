#pragma once
// A simulator on a pseudo-terminal with the program's port open on it, set up as the program
// sets it up: the fixture of every test that talks to the instrument.

#include "serial/uComPort.h"
#include "simulator/Simulator.h"

#include <cstdint>
#include <string>

class TSimPort {
public:
    // Pacing is off unless the options ask for it (see Unpaced()).
    explicit TSimPort(TSimulatorOptions options = Unpaced(), uint32_t readTimeoutMs = 1000);
    ~TSimPort();
    TSimPort(const TSimPort&) = delete;
    TSimPort& operator=(const TSimPort&) = delete;

    static TSimulatorOptions Unpaced();

    // Opens the port on the simulator's slave at 460800 baud, 8N1, RTS/CTS.
    void Open();
    // Closes the port and opens it again.
    void Reopen();

    // Writes the line and a line feed.
    void Send(const std::string& line);
    // Reads up to the next line feed, which is dropped.
    std::string ReadLine();
    // Send, then ReadLine.
    std::string Query(const std::string& line);

    TInstrument& Instrument() { return Sim.Instrument(); }
    std::unique_lock<std::mutex> Lock() { return Sim.Lock(); }

    TSimulator Sim;
    TComPort Port; // destroyed before the simulator stops
};
