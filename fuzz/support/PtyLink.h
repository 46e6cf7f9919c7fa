#pragma once
// A pseudo-terminal whose slave is a real TComPort, so that a fuzz input reaches the code under
// test as bytes arriving on the serial port. The fuzzer process plays the instrument on the
// master side. This file is built without coverage instrumentation: only the code under test
// should steer the fuzzer.

#include "serial/uComPort.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class TPtyLink {
public:
    // Inputs beyond this size are skipped: together with a purge before each input it keeps the
    // slave's 4 KB receive buffer from ever filling, so no write to the master can block.
    static constexpr size_t MaxInput = 3000;

    // Opens the pseudo-terminal and the port on its slave; aborts when that fails, since no port
    // target can run without it.
    TPtyLink();
    ~TPtyLink();
    TPtyLink(const TPtyLink&) = delete;
    TPtyLink& operator=(const TPtyLink&) = delete;

    // For exchanges that read without purging: drops what the previous input left on both sides,
    // then puts `data` into the port's receive queue and waits until the port sees all of it, so
    // that running out of bytes, not a slow hand-over, is what ends the exchange.
    void Load(const uint8_t* data, size_t size);

    // For exchanges that purge the port before their query: drops what the previous input left,
    // then hands `data` over in one write as soon as the exchange has sent its first command line,
    // as the instrument would.
    void ReplyAfterCommand(const uint8_t* data, size_t size);
    // Ends the hand-over begun by ReplyAfterCommand (also when no command was sent); returns
    // whether the reply was written.
    bool EndReply();
    // Waits (at most a second) until every byte handed over by ReplyAfterCommand has reached the
    // port, given that the exchange has already taken `consumed` of them.
    void AwaitDelivery(size_t consumed);

    // The bytes the exchange has written so far, waiting (at most a second) until there are at
    // least `expected`; what is taken is gone, so call it once per input with the full count.
    std::string TakeSent(size_t expected);

    // Bytes not yet read by the port, waiting (at most a second) for any still on their way while
    // fewer than `expected` are there.
    size_t Unread(size_t expected);

    TComPort Port;

private:
    void Reset();
    void WriteMaster(const std::string& bytes);
    void ReadMasterInto(std::string& sink);
    void PeerMain();

    int Master = -1;
    int Cancel[2] = {-1, -1};
    std::thread Peer;
    std::mutex SentLock; // the peer thread and the fuzzer thread both collect written bytes
    std::string Sent;
    std::string Reply;
    bool Replied = false;
};

// The one link of the process, opened on first use.
TPtyLink& PtyLink();
