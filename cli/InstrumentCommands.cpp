// The subcommands that read or change the instrument's settings, clock, queue and card, and the
// raw lines of send and query.

#include "cli/InstrumentCommands.h"

#include "cli/Commands.h"
#include "cli/JsonOutput.h"
#include "cli/RunContext.h"
#include "cli/Values.h"
#include "session/Texts.h"

#include "platform/Cp1250.h"
#include "protocol/Records.h"
#include "protocol/Trigger.h"
#include "serial/uComPort.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

// Waits until the line has been quiet for a moment (at most the read time-out), discarding what
// arrives. Closing the port drops unsent output, and a pseudo-terminal (the simulator) reports
// none as unsent, so a line written just before the end could otherwise be lost unread.
void Settle(TComPort& port) {
    using namespace std::chrono;
    // Two clocks run here: quietSince restarts with each arrival and ends the wait after 100 ms of
    // silence, while start limits the whole wait. A line that brings something every 50 ms would
    // never fall silent and is left after the read time-out.
    const auto start = steady_clock::now();
    auto quietSince = start;
    char scrap[256];
    while (steady_clock::now() - quietSince < milliseconds(100) &&
           steady_clock::now() - start < milliseconds(port.ReadTimeout)) {
        if (const uint32_t waiting = port.InQueue()) {
            // Asks for no more than has already arrived, so the read need not wait for further
            // bytes. With 600 bytes waiting, three rounds take 256, 256 and 88.
            port.Read(scrap, std::min<uint32_t>(waiting, sizeof scrap));
            quietSince = steady_clock::now();
        } else {
            port.Sleep(milliseconds(10));
        }
    }
}

// The seconds and the milliseconds come from the same reading of the clock; two readings could
// straddle a second and give a time almost a second off.
TDateTime LocalTimeOfDay() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    // tm_sec may be 60 in a leap second, so it is held at 59.
    return EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
                      static_cast<int>(ms.count()));
}

TDateTime LocalDate() {
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    // The C library counts years from 1900 and months from 0, hence the two additions.
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// The raw line of send and query, in the instrument's code page.
std::string CommandLineText(const TCliCommand& c) {
    // A line break inside the text would end the command early and make the rest a second one.
    if (c.Args[0].find_first_of("\r\n") != std::string::npos)
        throw EUsage(c.Name + " takes one line, without line breaks");
    return Utf8ToCp1250(c.Args[0]);
}

} // namespace

int RunCatalog(TRunContext& run) {
    TInstrumentSession& session = run.Session();
    IProgress& progress = run.Progress();
    std::vector<TCatalogRecord> catalog;
    Reported(CatalogFailedHeading, [&] { session.ReadCatalog(progress, catalog); });
    Print(run.Out, run.Command.Json ? CatalogJson(catalog) : CatalogText(catalog));
    return ExitSuccess;
}

// Setting is a read, change and write: the current settings are fetched, the assignments applied
// to them and the whole set sent back, so settings not named keep the values just read. Any first
// word but "get" is handled as a change.
int RunConfig(TRunContext& run) {
    const TCliCommand& c = run.Command;
    const bool get = c.Args[0] == "get";
    std::vector<std::string> assignments;
    if (!get) {
        TTriggerSettings probe;
        assignments.assign(c.Args.begin() + 1, c.Args.end());
        try {
            // A trial run on default settings, before the session is asked for, so that a bad name
            // or value is refused while nothing has been sent. The conversion error becomes
            // ERefused, which RunCli reports with the usage exit code.
            ApplySettings(probe, assignments);
        } catch (const EConvertError& e) {
            throw ERefused(e.Message);
        }
    }
    TInstrumentSession& session = run.Session();
    TTriggerSettings settings;
    session.ReadTriggerConfig(settings);
    if (get) {
        Print(run.Out, Cp1250ToUtf8(c.Json ? SettingsJson(settings) : SettingsText(settings)));
    } else {
        ApplySettings(settings, assignments);
        session.WriteTriggerConfig(settings);
        if (c.Json)
            Print(run.Out, Cp1250ToUtf8(SettingsJson(settings)));
    }
    return ExitSuccess;
}

// The time to set is parsed before the session is asked for, so text that does not parse sends
// nothing. Any word other than "get" and "set" takes the last branch and copies the computer's
// clock.
int RunClock(TRunContext& run) {
    const TCliCommand& c = run.Command;
    const std::string& verb = c.Args[0];
    TClockSetting clock;
    if (verb == "set") {
        std::string text = c.Args[1];
        // Date and time may come as one quoted argument or as two words; three arguments, counting
        // "set" itself, mean two words, which are joined by a space.
        if (c.Args.size() == 3)
            text += " " + c.Args[2];
        clock = ParseClock(text);
    }
    TInstrumentSession& session = run.Session();
    if (verb == "get") {
        std::string text;
        if (!session.ReadInstrumentClock(text))
            throw EFailed("the instrument's answer to :SYST:DATE? or :SYST:TIME? does not read "
                          "as a date and time");
        Print(run.Out, c.Json ? "{\"Clock\":" + JsonString(Cp1250ToUtf8(text)) + "}\n"
                              : Cp1250ToUtf8(text) + "\n");
        return ExitSuccess;
    } else if (verb == "set") {
        Reported(ClockSetFailedHeading, [&] {
            session.SetInstrumentTime(clock.Time);
            session.SetInstrumentDate(clock.Date);
        });
    } else {
        Reported(ClockSyncFailedHeading, [&] {
            // The computer's time is read here, with the session already obtained, so the time
            // spent connecting does not make it stale.
            session.SetInstrumentTime(LocalTimeOfDay());
            // Read after the time was acknowledged, so that a midnight in between moves both.
            session.SetInstrumentDate(LocalDate());
        });
    }
    run.PrintDone();
    return ExitSuccess;
}

int RunErrors(TRunContext& run) {
    TInstrumentSession& session = run.Session();
    std::vector<std::string> lines;
    session.ReadErrorQueue(run.Quiet, lines);
    // Converted once for both forms of output. When the session returns no lines, the text form
    // prints nothing at all.
    std::vector<std::string> utf8;
    for (const std::string& line : lines)
        utf8.push_back(Cp1250ToUtf8(line));
    if (run.Command.Json)
        Print(run.Out, JsonStringArray(utf8));
    else
        for (const std::string& line : utf8)
            Print(run.Out, line + "\n");
    return ExitSuccess;
}

int RunBank(TRunContext& run) {
    const TCliCommand& c = run.Command;
    const bool save = c.Args[0] == "save";
    // The bank number is checked before the session is asked for, with the refusal text that fits
    // the verb. Any word but "save" means recall, so the first argument must have been checked by
    // then.
    const uint16_t bank = ParseBank(c.Args[1], save ? BankSaveRefusal : BankRecallRefusal);
    TInstrumentSession& session = run.Session();
    if (save)
        Reported(BankSaveFailedHeading, [&] { session.SaveSettingsBank(run.Quiet, bank); });
    else
        Reported(BankRecallFailedHeading, [&] { session.RecallSettingsBank(run.Quiet, bank); });
    run.PrintDone();
    return ExitSuccess;
}

int RunStart(TRunContext& run) {
    run.Session().StartAcquisition();
    run.PrintDone();
    return ExitSuccess;
}

int RunAbort(TRunContext& run) {
    run.Session().AbortAcquisition();
    run.PrintDone();
    return ExitSuccess;
}

// The confirmation is tested before the session is asked for, so without --yes the card is not
// touched.
int RunErase(TRunContext& run) {
    if (!run.Command.Yes)
        throw EUsage("erase deletes every recording on the card; add --yes to do it");
    TInstrumentSession& session = run.Session();
    Reported(EraseFailedHeading, [&] { session.EraseCard(); });
    run.PrintDone();
    return ExitSuccess;
}

// Sends one line and reads no answer for the user. Whatever the instrument sends back while the
// line settles is discarded; RunQuery is the one that prints a reply.
int RunSend(TRunContext& run) {
    const std::string line = CommandLineText(run.Command);
    TInstrumentSession& session = run.Session();
    // The line goes out as typed, on a line clean of what an earlier run left coming.
    session.Settle();
    session.SendCommand(line, false);
    // Must come after the send and before the return, to keep the port open until the line has had
    // time to go out.
    Settle(session.Port());
    run.PrintDone();
    return ExitSuccess;
}

int RunQuery(TRunContext& run) {
    // Checked and converted first, so a text with line breaks is refused before the session is
    // asked for.
    const std::string line = CommandLineText(run.Command);
    const std::string answer = Cp1250ToUtf8(run.Session().Query(line));
    Print(run.Out, run.Command.Json ? "{\"Answer\":" + JsonString(answer) + "}\n" : answer + "\n");
    return ExitSuccess;
}
