#pragma once
// What a subcommand's handler works with: its command line, the output streams, the cancel
// token, and the instrument, connected the first time it is asked for, so that a handler checks
// its input before anything is opened or sent.

#include "cli/CommandLine.h"
#include "cli/JsonOutput.h"
#include "session/InstrumentSession.h"
#include "session/PortSettings.h"

#include "platform/CancelToken.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "protocol/Progress.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class TTerminalProgress;

// A failure whose message (Windows-1250) is shown as it stands; exit code 1.
class EFailed : public Exception {
public:
    using Exception::Exception;
};

// Runs `exchange`; a failure is reported as the program's box reports it, `heading` and then the
// failure's own message.
template <typename F> void Reported(const char* heading, F&& exchange) {
    try {
        exchange();
    } catch (const EFailed&) {
        throw;
    } catch (const Exception& e) {
        throw EFailed(std::string(heading) + e.Message);
    }
}

void Print(FILE* out, const std::string& text);

// The INI file that varnik-cli reads: --ini's (which must be readable), else the program's.
TIniFile ProgramIni(const TCliCommand& c);

class TRunContext {
public:
    TRunContext(const TCliCommand& command, FILE* out, FILE* err, const TCancelToken& cancel,
                std::vector<TWrittenFile>& written);
    ~TRunContext();

    const TCliCommand& Command;
    FILE* const Out;
    FILE* const Err;
    const TCancelToken& Cancel;
    // What the run has written so far, which an error's JSON lists.
    std::vector<TWrittenFile>& Written;

    // The port and speed: the options', else the program's INI file's.
    const TPortSettings& PortSettings();
    // The session, connected as the program's Connect does on the first call.
    TInstrumentSession& Session();
    // The progress bar on a terminal unless --quiet; else nothing is shown.
    IProgress& Progress();
    TNullProgress Quiet;

    // With --json, {"Ok":true}: the subcommand did what it was asked and has nothing to show.
    void PrintDone();

private:
    std::unique_ptr<TPortSettings> Settings;
    std::unique_ptr<TInstrumentSession> Instrument;
    std::unique_ptr<TTerminalProgress> Bar;
    bool BarChosen = false;
};
