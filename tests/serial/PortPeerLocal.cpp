// The contract suite's line natively: a pseudo-terminal master in the test process.

#ifndef _WIN32
#include "PortPeer.h"

namespace {

// Passes each call straight on to a TPtyMaster that it holds by value, so the line opens and
// closes with this object and the test reaches the pseudo-terminal without a socket.
class TLocalPeer : public TPortPeer {
public:
    std::string DeviceName() const override { return Pty.SlavePath(); }
    void Send(const std::string& bytes) override { Pty.Send(bytes); }
    std::string Receive(size_t count, int timeoutMs) override {
        return Pty.Receive(count, timeoutMs);
    }
    TLineSettings LineSettings() override { return Pty.LineSettings(); }
    void Vanish() override { Pty.Vanish(); }

private:
    TPtyMaster Pty;
};

} // namespace

// An error in opening the line is thrown from here.
std::unique_ptr<TPortPeer> MakePortPeer() {
    return std::make_unique<TLocalPeer>();
}

std::string MissingDeviceName() {
    return "/dev/varnik-no-such-port";
}

bool UnderWine() {
    return false;
}
#endif
