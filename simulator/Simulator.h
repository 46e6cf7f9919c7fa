#pragma once
// The instrument simulator on a pseudo-terminal: the library that tests use in-process and that
// varnik-sim wraps. The instrument's state and its command interpreter live in TInstrument; this
// class serves it on the master side of a pseudo-terminal from a thread of its own.

#include "simulator/Instrument.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct TSimulatorOptions {
    bool Pacing = true;    // pace output at the line rate the slave was set to, 10 bits a byte
    std::string LinkPath;  // symbolic link to the slave, removed on Stop; empty for none
    std::string TraceFile; // every byte both ways with time stamps; empty for none
    // The card kept in a file: loaded by Start (a missing file is an empty card), saved whenever
    // a recording ends or the card is erased, and on Stop.
    std::string CardFile;
    bool Demo = false;    // start with the demo recordings (unless the card file holds a card)
    bool RealTime = true; // the clock and acquisition follow real time; false: only Advance
    TFaults Faults;       // the faults to start with
};

class TSimulator {
public:
    explicit TSimulator(TSimulatorOptions options = {});
    ~TSimulator(); // Stop()
    TSimulator(const TSimulator&) = delete;
    TSimulator& operator=(const TSimulator&) = delete;

    // Opens the pseudo-terminal and starts serving it; throws std::runtime_error on failure.
    void Start();
    void Stop();
    const std::string& SlavePath() const;

    // The instrument's state, faults included. Lock() while touching it from another thread.
    TInstrument& Instrument();
    std::unique_lock<std::mutex> Lock();
    // Replaces the faults; unlike a change through Lock(), which the serving thread notices
    // within a few milliseconds, a change of StopReading takes effect before this returns.
    void SetFaults(const TFaults& faults);

    // Every command line received (less its line feed), in order: the judge of what went over the
    // line.
    std::vector<std::string> ReceivedLines() const;
    // Forgets the lines and the bytes received so far.
    void ClearReceivedLines();
    // Every byte received, in order.
    std::string ReceivedBytes() const;

    // Closes the master side for good: to the program, the device has vanished.
    void Vanish();
    // True once the device has vanished, by Vanish() or by the VanishAfterBytes fault.
    bool Vanished() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};
