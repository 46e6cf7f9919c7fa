#pragma once
// The other end of the line in the port's contract suite: a pseudo-terminal master. Natively the
// test process drives it; under Wine a native peer program does, on the suite's commands.

#include "PtyMaster.h"

#include <cstddef>
#include <memory>
#include <string>

class TPortPeer {
public:
    virtual ~TPortPeer() = default;
    // The name TComPort::Open takes for this line.
    virtual std::string DeviceName() const = 0;
    virtual void Send(const std::string& bytes) = 0;
    virtual std::string Receive(size_t count, int timeoutMs) = 0;
    virtual TLineSettings LineSettings() = 0;
    virtual void Vanish() = 0;
};

// A fresh line; throws std::runtime_error when none can be made.
std::unique_ptr<TPortPeer> MakePortPeer();
// A name that opens no device.
std::string MissingDeviceName();
// True in the Windows build, which runs under Wine.
bool UnderWine();
