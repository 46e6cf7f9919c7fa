/*
 * Starts a simulator, then exchanges text lines with it through one port, which can be reopened
 * while the simulator keeps running.
 */
#include "SimPort.h"

TSimPort::TSimPort(TSimulatorOptions options, uint32_t readTimeoutMs) : Sim(std::move(options)) {
    Sim.Start();
    // Set only here; Open() does not set it again on a Reopen().
    Port.ReadTimeout = readTimeoutMs;
    Open();
}

TSimPort::~TSimPort() {
    Port.Close();
}

TSimulatorOptions TSimPort::Unpaced() {
    TSimulatorOptions options;
    options.Pacing = false;
    return options;
}

void TSimPort::Open() {
    Port.Open(Sim.SlavePath());
    Port.Setup(460800, 8, 0, 0, false, true);
}

void TSimPort::Reopen() {
    Port.Close();
    Open();
}

void TSimPort::Send(const std::string& line) {
    WriteText(Port, line + "\n");
}

std::string TSimPort::ReadLine() {
    return ReadUntil(Port, "\n");
}

// Returns whichever line comes next, so read any reply still pending from an earlier Send() first.
std::string TSimPort::Query(const std::string& line) {
    Send(line);
    return ReadLine();
}
