/*
 * Turns one command line into an exit code. RunCli parses the arguments and hands the result to
 * Run, which answers the version, help and port list itself and passes a subcommand to the handler
 * in its table row. Failures come back as exceptions, and RunCli maps each type it catches to an
 * exit code, a message on the error stream and, with --json, an object on the output. The list of
 * written files belongs to RunCli and outlives the run context, so an error object can still name
 * what was finished before the failure.
 */
#include "cli/Commands.h"

#include "cli/CommandLine.h"
#include "cli/CommandTable.h"
#include "cli/JsonOutput.h"
#include "cli/Output.h"
#include "cli/RunContext.h"
#include "cli/Values.h"

#include "platform/Cp1250.h"
#include "platform/SystemError.h"
#include "serial/SerialDevices.h"

#include <algorithm>
#include <cerrno>
#include <new>

namespace {

// A message on its own lines: the trailing line feeds of the message are folded into one.
void PrintMessage(FILE* err, std::string utf8) {
    while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r'))
        utf8.pop_back();
    Print(err, utf8 + "\n");
}

std::string HelpJson() {
    std::string out = "{\"Subcommands\":[";
    bool first = true;
    for (const TSubcommand& s : Subcommands()) {
        // The separator goes before each row and not after it, so the last row leaves no trailing
        // comma, which JSON does not allow.
        out += std::string(first ? "\n " : ",\n ") + "{\"Name\":" + JsonString(s.Name) +
               ",\"Synopsis\":" + JsonString(s.Synopsis) + ",\"Summary\":" + JsonString(s.Summary) +
               "}";
        first = false;
    }
    return out + "\n]}\n";
}

int Run(const TCliCommand& c, FILE* out, FILE* err, const TCancelToken& cancel,
        std::vector<TWrittenFile>& written) {
    RequireResultReader(c, out);
    if (c.Version) {
        Print(out, c.Json ? "{\"Version\":" + JsonString(ProgramVersion) + "}\n" : VersionText());
        return ExitSuccess;
    }
    if (c.Help || c.Name == "help") {
        // "help download" and "download --help" both end up with the name "download"; a bare
        // --help leaves it empty.
        const std::string name = c.Name == "help" && !c.Args.empty() ? c.Args[0] : c.Name;
        // Only the general help has a JSON form; help for one subcommand stays plain text even
        // with --json.
        if (c.Json && (name.empty() || name == "help"))
            Print(out, HelpJson());
        else
            Print(out, name.empty() || name == "help" ? MainHelp() : CommandHelp(name));
        return ExitSuccess;
    }
    if (c.ListPorts) {
        const std::vector<std::string> devices = ListSerialDevices();
        if (c.Json)
            Print(out, JsonStringArray(devices));
        else
            for (const std::string& device : devices)
                Print(out, device + "\n");
        return ExitSuccess;
    }
    if (c.Name.empty())
        throw EUsage("no subcommand given");
    TRunContext run(c, out, err, cancel, written);
    // The help row has a null handler, so this call relies on help having been answered above.
    const int status = FindSubcommand(c.Name)->Handler(run);
    // Output is buffered, so a full disk or a closed pipe may show only at this flush; without it
    // the run would still report success.
    if (std::fflush(out) != 0)
        throw EFailed("standard output: " + SystemErrorText(errno));
    return status;
}

// --json before the end of the options; known even when the rest of the line does not parse.
bool WantsJson(const std::vector<std::string>& args) {
    // Words after "--" are arguments, so in "send -- --json" the last word is text to send and not
    // the option.
    const auto end = std::find(args.begin(), args.end(), "--");
    return std::find(args.begin(), end, "--json") != end;
}

} // namespace

int RunCli(const std::vector<std::string>& args, FILE* out, FILE* err, const TCancelToken& cancel) {
    const bool json = WantsJson(args);
    std::vector<TWrittenFile> written;
    // The message as the text mode shows it, and with --json the same as an object on stdout.
    auto fail = [&](int code, const char* kind, const std::string& utf8) {
        PrintMessage(err, utf8);
        if (json) {
            Print(out, JsonError(code, kind, utf8, written));
            std::fflush(out);
        }
        return code;
    };
    try {
        // The first matching clause wins, so the specific types must stand before Exception.
        return Run(ParseCommandLine(args), out, err, cancel, written);
    } catch (const ECancelled&) {
        return fail(ExitInterrupted, "interrupted", "varnik-cli: interrupted");
    } catch (const ERefused& e) {
        // A refusal shares the usage error's exit code but prints its message alone, without the
        // program's name or the hint about --help.
        return fail(ExitUsage, "refused", Cp1250ToUtf8(e.Message));
    } catch (const EUsage& e) {
        const int code = fail(ExitUsage, "usage", "varnik-cli: " + Cp1250ToUtf8(e.Message));
        Print(err, "Try 'varnik-cli --help'.\n");
        return code;
    } catch (const Exception& e) {
        return fail(ExitFailure, "failed", Cp1250ToUtf8(e.Message));
    } catch (const std::bad_alloc&) {
        // What the readers' size checks could not foresee; said in the operator's words.
        return fail(ExitFailure, "failed",
                    "Nedostatek paměti: operace se nevejde do paměti počítače");
    }
}
