#pragma once
// The instrument's side of an in-memory line for the port targets: the fuzz input arrives as bytes
// on the line, either at once or as the answer to the first command line, and the clock moves only
// when the exchange waits, so a time-out costs nothing and the fuzzer runs at memory speed.

#include "serial/MemoryLine.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TFuzzLine {
public:
    // A guard only: no reader needs more to show what it does with long input.
    static constexpr size_t MaxInput = 1 << 20;

    // For exchanges that read without purging: drops what an earlier exchange left, then `data`
    // is waiting on the line.
    void Load(const uint8_t* data, size_t size) {
        Port.Purge(true, true);
        Port.Arrive(View(data, size));
    }

    // For exchanges that purge the line before their query: `data` arrives as soon as the
    // exchange has sent its first command line, as the instrument would answer.
    void ReplyAfterCommand(const uint8_t* data, size_t size) {
        Reply.assign(View(data, size));
        Port.OnWrite = [this](std::string_view) {
            if (!Replied && Port.Sent.find('\n') != std::string::npos) {
                Replied = true;
                Port.Arrive(Reply);
            }
        };
    }
    // Whether the reply was handed over.
    bool EndReply() {
        Port.OnWrite = nullptr;
        return Replied;
    }

    // The bytes the exchange has written so far; what is taken is gone.
    std::string TakeSent() {
        std::string taken;
        taken.swap(Port.Sent);
        return taken;
    }
    // Bytes not yet read by the exchange.
    size_t Unread() { return Port.InQueue(); }

    TMemoryLine Port;

private:
    static std::string_view View(const uint8_t* data, size_t size) {
        return {reinterpret_cast<const char*>(data), size};
    }
    std::string Reply;
    bool Replied = false;
};
