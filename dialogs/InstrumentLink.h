#pragma once
// What the terminal and the clock window use of the instrument, handed to them by the main window:
// whether the port is open, and the exchanges, each run through the main window's own member so
// that a command has one path. None of them waits: each result comes later, on the GUI thread,
// while the window stays usable; a `done` gets the exchange's failure, or null.

#include "platform/CancelToken.h"
#include "platform/DateTime.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>

class QObject;

struct TInstrumentLink {
    using TDone = std::function<void(std::exception_ptr failure)>;

    std::function<bool()> IsOpen;
    std::function<void(const std::string& command, bool check, TDone done)> SendCommand;
    // Reads the instrument's clock; `done` gets whether the answers read as a date and time (a
    // failure of the line counts as not), unless `context` is gone; `cancel` ends the reading.
    std::function<void(QObject* context, std::shared_ptr<TCancelToken> cancel,
                       std::function<void(bool read, const std::string& text)> done)>
        PollInstrumentClock;
    std::function<void(TDateTime time, TDone done)> SetInstrumentTime;
    std::function<void(TDateTime date, TDone done)> SetInstrumentDate;
    // Every byte that arrives goes to `receive`; a failure of the line to `failed`, after which
    // nothing comes until ResumeListening. Until StopListening.
    std::function<void(QObject* context, std::function<void(const std::string& bytes)> receive,
                       std::function<void(std::exception_ptr failure)> failed)>
        Listen;
    std::function<void()> ResumeListening;
    std::function<void()> StopListening;
};
