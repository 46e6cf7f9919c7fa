#include "cli/Commands.h"

#include "cli/CommandLine.h"
#include "cli/CommandTable.h"
#include "cli/RunContext.h"
#include "cli/Values.h"

#include "platform/Cp1250.h"
#include "platform/SystemError.h"
#include "serial/SerialDevices.h"

#include <cerrno>

namespace {

// A message on its own lines: the trailing line feeds of the message are folded into one.
void PrintMessage(FILE* err, std::string utf8) {
    while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r'))
        utf8.pop_back();
    Print(err, utf8 + "\n");
}

int Run(const TCliCommand& c, FILE* out, FILE* err, const TCancelToken& cancel) {
    if (c.Version) {
        Print(out, VersionText());
        return ExitSuccess;
    }
    if (c.Help || c.Name == "help") {
        const std::string name = c.Name == "help" && !c.Args.empty() ? c.Args[0] : c.Name;
        Print(out, name.empty() || name == "help" ? MainHelp() : CommandHelp(name));
        return ExitSuccess;
    }
    if (c.ListPorts) {
        for (const std::string& device : ListSerialDevices())
            Print(out, device + "\n");
        return ExitSuccess;
    }
    if (c.Name.empty())
        throw EUsage("no subcommand given");
    TRunContext run(c, out, err, cancel);
    const int status = FindSubcommand(c.Name)->Handler(run);
    if (std::fflush(out) != 0)
        throw EFailed("standard output: " + SystemErrorText(errno));
    return status;
}

} // namespace

int RunCli(const std::vector<std::string>& args, FILE* out, FILE* err, const TCancelToken& cancel) {
    try {
        return Run(ParseCommandLine(args), out, err, cancel);
    } catch (const ECancelled&) {
        PrintMessage(err, "varnik-cli: interrupted");
        return ExitInterrupted;
    } catch (const ERefused& e) {
        PrintMessage(err, Cp1250ToUtf8(e.Message));
        return ExitUsage;
    } catch (const EUsage& e) {
        PrintMessage(err, "varnik-cli: " + Cp1250ToUtf8(e.Message));
        Print(err, "Try 'varnik-cli --help'.\n");
        return ExitUsage;
    } catch (const Exception& e) {
        PrintMessage(err, Cp1250ToUtf8(e.Message));
        return ExitFailure;
    }
}
